// Factory content script: runs when the project loads. Marks the engine's
// configuration once so that an installation can be checked from outside.
if (typeof plugin.getConfigurationProperty === "function"
    && plugin.getConfigurationProperty("factoryScriptVersion", "") !== "1") {
    plugin.setConfigurationProperty("factoryScriptVersion", "1");
    plugin.writeConfiguration();
}

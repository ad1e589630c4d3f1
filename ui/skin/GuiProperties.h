#pragma once
// The process-wide skin store: every property merged from every skin source, the
// named colours, and the caches of loaded bitmaps and fonts. Held by an
// Executionner; created, filled and read on the UI thread only, without locks.

#include "ui/skin/PropertiesLoader.h"
#include "ui/skin/SkinArchive.h"
#include "ui/skin/SkinObjects.h"
#include "ui/toolkit/views/CButtonState.h"
#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CRect.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Vudarar {

using VSTGUI::CColor;
using VSTGUI::CHoriTxtAlign;
using VSTGUI::CPoint;
using VSTGUI::CRect;

class GuiProperties : public PropertiesLoader {
public:
    // Start-up settings, written before the store exists (see GuiPropertiesSettings.cpp).
    static std::string skinRoot;   // empty, or ending with "/"
    static float uiScale;          // multiplies font sizes and scaled points
    static std::string scaleFolder; // put before relative bitmap values

    static void setSkinRoot(const std::string& path);
    static void setUiScale(const std::string& folder, float factor);

    static constexpr CColor defaultColor { 255, 0, 255, 255 };
    static constexpr CColor transparentColor { 255, 255, 255, 0 };
    static constexpr CPoint defaultPoint { 0, 0 };
    static constexpr CRect defaultRect { 0, 0, 1, 1 };
    static constexpr bool defaultBool = false;
    static constexpr const char* kDefaultFontText = "arial-12";
    static constexpr double kUnsizedFontSize = 12.0;

    using StemFilter = std::function<bool(const std::string& stem)>;

    // A table read from one property file whose ".png" values are made absolute
    // from the file's folder and the scale folder.
    class BitmapFixupProperties : public PropertiesLoader {
    public:
        explicit BitmapFixupProperties(const std::string& path);
    };

    // Reads the skin root: its colour table, its fonts and its property files.
    GuiProperties();
    ~GuiProperties() override;
    GuiProperties(const GuiProperties&) = delete;
    GuiProperties& operator=(const GuiProperties&) = delete;

    // The store, created from the current skin root on first use.
    static GuiProperties* get();

    void merge(const PropertiesLoader& source);
    // Merges one property file or every property file under a folder whose stem
    // `filter` accepts (no filter merges nothing); with `fixBitmaps` the files are
    // read as BitmapFixupProperties.
    void mergeProperties(const std::string& path, bool fixBitmaps, const StemFilter& filter);
    // Registers the ".ttf" files directly in the folder's "fonts/".
    void registerFonts(const std::string& folder);
    // Registers font bytes in memory under the family name they declare, while no
    // font has been requested from the store yet; false when nothing was registered.
    bool registerFontData(const std::string& name, const void* bytes, std::size_t size);
    // A folder to read a skin from: the folder itself, the folder a ".zip" skin was
    // unpacked to (removed with the store), or "" for anything else.
    std::string prepareSkinFolder(const std::string& path);

    // Value parsers.
    static bool parseBool(const std::string& text, bool fallback);
    static int parseInt(const std::string& text);
    static float parseFloat(const std::string& text);
    static CPoint parsePoint(const std::string& text);
    static CHoriTxtAlign parseAlign(const std::string& text);
    CColor parseColor(const std::string& text) const;
    // The cached bitmap of a value (owned by the store), or null.
    CBitmapEx* parseBitmap(const std::string& value);
    // The cached font of a skin font text ("Face 12 bold"), with one reference for the caller, or null.
    CFontDescEx* parseFont(const std::string& text);
    CFontDescEx* getDefaultFont() { return parseFont(kDefaultFontText); }
    // The bitmap cached under `name`, decoded from the bytes when not cached yet.
    CBitmapEx* getBitmapFromMemory(const std::string& name, const void* bytes, std::size_t size);

    // Lookups by full key.
    std::string getString(const std::string& key, const std::string& fallback = {}) const;
    bool getBool(const std::string& key, bool fallback = defaultBool) const;
    int getInt(const std::string& key, int fallback = 0) const;
    float getFloat(const std::string& key, float fallback = 0.0f) const;
    CColor getColor(const std::string& key, const CColor& fallback = defaultColor) const;
    CPoint getPoint(const std::string& key, const CPoint& fallback = defaultPoint) const;
    CRect getRect(const std::string& key, const CRect& fallback = defaultRect) const;
    CHoriTxtAlign getAlign(const std::string& key, CHoriTxtAlign fallback = VSTGUI::kLeftText) const;
    CBitmapEx* getBitmap(const std::string& key, CBitmapEx* fallback = nullptr);
    // Takes over the fallback's reference: the result carries one reference for the
    // caller, and a fallback that is not returned is released.
    CFontDescEx* getFont(const std::string& key, CFontDescEx* fallback);

    // The same by class and property (key "class.property").
    static std::string classKey(const std::string& className, const std::string& property);
    std::string getClassString(const std::string& c, const std::string& p, const std::string& fallback = {}) const;
    bool getClassBool(const std::string& c, const std::string& p, bool fallback = defaultBool) const;
    int getClassInt(const std::string& c, const std::string& p, int fallback = 0) const;
    float getClassFloat(const std::string& c, const std::string& p, float fallback = 0.0f) const;
    CColor getClassColor(const std::string& c, const std::string& p, const CColor& fallback = defaultColor) const;
    CPoint getClassPoint(const std::string& c, const std::string& p, const CPoint& fallback = defaultPoint) const;
    CRect getClassRect(const std::string& c, const std::string& p, const CRect& fallback = defaultRect) const;
    CHoriTxtAlign getClassAlign(const std::string& c, const std::string& p, CHoriTxtAlign fallback = VSTGUI::kLeftText) const;
    CBitmapEx* getClassBitmap(const std::string& c, const std::string& p, CBitmapEx* fallback = nullptr);
    CFontDescEx* getClassFont(const std::string& c, const std::string& p, CFontDescEx* fallback);

    bool hasColorTable() const { return colorTable != nullptr; }
    const PropertiesLoader* getColorTable() const { return colorTable.get(); }

    // Test hook: how many full-key searches the store has made in this process.
    static std::size_t getLookupCount() { return lookupCount; }

private:
    // The stored value of `key`, or null; counts the search.
    const std::string* find(const std::string& key) const;
    void mergeTree(const std::string& path, bool fixBitmaps, const StemFilter& filter,
                   std::unordered_set<std::string>& visitedFolders);

    std::unique_ptr<PropertiesLoader> colorTable;
    std::unordered_map<std::string, CBitmapEx*> bitmaps; // lower-cased value → bitmap or null
    std::unordered_map<std::string, CFontDescEx*> fonts; // exact font text → font or null
    SkinArchive archives;

    static std::size_t lookupCount;
};

} // namespace Vudarar

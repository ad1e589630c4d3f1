// The factory panel. main() builds, inside one background panel:
// - a header with the product name and the menu of the factory presets;
// - a cell per engine parameter (a knob, or a button for a two-state parameter, with
//   its name and its value), cell i at x = 16 + (i mod 8) * 76, y = 56 + floor(i / 8) * 92,
//   the control centred in the cell's top 56 px; a cell whose parameter drives no module
//   of the current preset is dimmed and ignores input until a preset with it loads;
// - the waveform of the current layer's first oscillator and a meter per output channel;
// - a keyboard across the width (placed by the skin).
// Positions are at scale 1 and multiplied by the editor's scale; sizes, colours and fonts
// come from main.properties. The editor calls main(), beginEdit(tag), endEdit(tag),
// whenClosed() and window.notifyEvent(name).

(function (global) {
    var layout = {
        // The panel at scale 1: the description's editor size, and the skin's background image.
        width: 640,
        height: 400,
        margin: 16,
        headerY: 12,
        cellsX: 16,
        cellsY: 56,
        cellWidth: 76,
        cellHeight: 92,
        columns: 8,
        minRows: 2,
        controlHeight: 56,
        labelY: 56,
        valueY: 72,
        textInset: 2,
        soundGap: 4,
        meterGap: 4
    };
    var kMaxParameters = 1024;
    var kTwoSteps = 2;
    var kNoTag = -1;
    var kNoEntry = -1;
    var kOutputProvider = 'plugin.output';
    var kOutputChannels = 2;
    var kPresetChanged = 'whenPresetChanged';
    var kScalingKey = 'scaling';
    var kDefaultProductName = 'FELU Viruz';
    var kFirstLookMs = 50;
    // How much of a cell shows while its parameter drives nothing in the current preset.
    var kEnabledAlpha = 1;
    var kDisabledAlpha = 0.3;

    // The open panel's items and state; null while closed.
    var panel = null;
    // The tag whose edit gesture runs, or kNoTag.
    var editedTag = kNoTag;

    function editorScale() {
        var scale = parseFloat(plugin.getConfigurationProperty(kScalingKey, '1'));
        return isFinite(scale) && scale > 0 ? scale : 1;
    }

    function scaled(value) {
        return Math.floor(value * panel.scale);
    }

    // "presets/Sub/Name.mvcp" shows as "Name".
    function presetTitle(path) {
        var name = String(path);
        var slash = name.lastIndexOf('/');
        if (slash >= 0)
            name = name.substring(slash + 1);
        var dot = name.lastIndexOf('.');
        return dot > 0 ? name.substring(0, dot) : name;
    }

    function addText(className, x, y, text) {
        var box = new TextBox(className, kNoTag);
        panel.background.addView(box);
        box.x = x;
        box.y = y;
        box.text = text;
        box.mouseEnabled = false;
        return box;
    }

    function addHeader() {
        addText('panelTitle', scaled(layout.margin), scaled(layout.headerY),
                plugin.getPluginDescriptionProperty('productName', kDefaultProductName));

        var menu = new DropDown('panelPresets', kNoTag);
        panel.background.addView(menu);
        menu.x = panel.background.width - scaled(layout.margin) - menu.width;
        menu.y = scaled(layout.headerY);
        var expansion = plugin.project ? plugin.project.getExpansion(0) : null;
        var count = expansion ? expansion.numPresets : 0;
        for (var i = 0; i < count; ++i) {
            var path = expansion.getPreset(i);
            if (path)
                menu.addEntry(presetTitle(path), i);
        }
        menu.whenChanged = function (value) {
            if (expansion)
                expansion.loadPreset(Math.round(value));
        };
        panel.presets = menu;
    }

    function addCell(index, name) {
        var x = scaled(layout.cellsX + (index % layout.columns) * layout.cellWidth);
        var y = scaled(layout.cellsY + Math.floor(index / layout.columns) * layout.cellHeight);
        var control = plugin.getParameterNumSteps(index) === kTwoSteps ? new Button('panelButton', index)
                                                                      : new Knob('panelKnob', index);
        panel.background.addView(control);
        control.xcenter = x + scaled(layout.cellWidth / 2);
        control.ycenter = y + scaled(layout.controlHeight / 2);
        var label = addText('panelLabel', x + scaled(layout.textInset), y + scaled(layout.labelY), name);
        var value = new ParameterDisplayer('panelValue', index);
        panel.background.addView(value);
        value.x = x + scaled(layout.textInset);
        value.y = y + scaled(layout.valueY);
        panel.cells.push({ index: index, control: control, label: label, value: value });
    }

    // Dims the cells whose parameter drives no module of the current preset (the engine has
    // no value text for them then) and lets only the others take input.
    function showAvailableControls() {
        for (var i = 0; i < panel.cells.length; ++i) {
            var cell = panel.cells[i];
            var available = plugin.hasParameterTarget(cell.index);
            var alpha = available ? kEnabledAlpha : kDisabledAlpha;
            cell.control.mouseEnabled = available;
            cell.control.alpha = alpha;
            cell.label.alpha = alpha;
            cell.value.mouseEnabled = available;
            cell.value.alpha = alpha;
        }
    }

    // Answers how many parameters the engine has (names until the first empty one).
    function addControls() {
        var count = 0;
        while (count < kMaxParameters) {
            var name = plugin.getParameterName(count);
            if (!name)
                break;
            addCell(count, name);
            ++count;
        }
        return count;
    }

    function addSound(parameters) {
        var rows = Math.max(layout.minRows, Math.ceil(parameters / layout.columns));
        var y = scaled(layout.cellsY + rows * layout.cellHeight + layout.soundGap);
        var right = panel.background.width - scaled(layout.margin);
        panel.meters = [];
        for (var channel = kOutputChannels - 1; channel >= 0; --channel) {
            var meter = new VuMeter('panelMeter');
            panel.background.addView(meter);
            meter.provider = kOutputProvider;
            meter.channel = channel;
            right -= meter.width;
            meter.x = right;
            meter.y = y;
            right -= scaled(layout.meterGap);
            panel.meters.unshift(meter);
        }
        var wave = new Waveform('panelWave');
        panel.background.addView(wave);
        wave.x = scaled(layout.margin);
        wave.y = y;
        // The source is read once the panel is shown: look again then.
        wave.onTimer = function () {
            showWaveformIfAny();
            return false;
        };
        wave.addTimer(kFirstLookMs);
        panel.timers.push(wave);
        panel.waveform = wave;
    }

    // The uid of the current layer's first oscillator, "" when there is none. The current
    // layer is the first by uid; its oscillators are listed in its state in rack order.
    function firstOscillatorUid() {
        var uids = plugin.findModules('*');
        for (var i = 0; i < uids.length; ++i) {
            var layer = plugin.getLayer(uids[i]);
            if (!layer)
                continue;
            var state;
            try {
                state = JSON.parse(layer.getProgramState());
            } catch (e) {
                return '';
            }
            var oscillators = state && state.oscs;
            if (!(oscillators instanceof Array) || oscillators.length === 0 || !oscillators[0])
                return '';
            var uid = String(oscillators[0].uid || '');
            return uid && plugin.getOscillator(uid) ? uid : '';
        }
        return '';
    }

    // Shown only while its oscillator offers a waveform (a noise source has none).
    function showWaveformIfAny() {
        panel.waveform.visible = panel.waveform.numSamples > 0;
    }

    function followOscillator() {
        panel.waveform.sampleSource = firstOscillatorUid();
        showWaveformIfAny();
        panel.waveform.refresh();
    }

    function selectLoadedPreset() {
        var name = plugin.programName;
        var menu = panel.presets;
        for (var i = 0; i < menu.numEntries; ++i) {
            if (menu.getEntry(i) === name) {
                menu.current = i;
                return;
            }
        }
        menu.current = kNoEntry;
        menu.text = name;
    }

    global.main = function () {
        panel = { scale: editorScale(), timers: [], cells: [] };
        var background = new Panel('panelBackground');
        window.addView(background);
        // Sized here rather than by its image, which may be missing or unreadable.
        background.width = scaled(layout.width);
        background.height = scaled(layout.height);
        panel.background = background;
        addHeader();
        addSound(addControls());
        panel.keyboard = new Keyboard('panelKeyboard');
        background.addView(panel.keyboard);
        window.notifyEvent = function (name) {
            if (panel === null || name !== kPresetChanged)
                return;
            selectLoadedPreset();
            followOscillator();
            showAvailableControls();
        };
        selectLoadedPreset();
        followOscillator();
        showAvailableControls();
    };

    // Gestures reach the script once each; the engine tells the host itself.
    global.beginEdit = function (tag) {
        editedTag = tag;
    };

    global.endEdit = function (tag) {
        if (editedTag === tag)
            editedTag = kNoTag;
    };

    global.whenClosed = function () {
        if (panel !== null) {
            for (var i = 0; i < panel.timers.length; ++i)
                panel.timers[i].removeTimer();
        }
        panel = null;
        editedTag = kNoTag;
    };
})(this);

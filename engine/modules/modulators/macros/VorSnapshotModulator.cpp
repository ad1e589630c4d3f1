/*
 * Morphs between stored sets of input values and sends the result out as modulation. A voice only
 * marks a morph as pending when X or Y changes; its next control tick runs the morph through the
 * module, which writes the inputs that getOutputValue then reads. Storing goes the other way, from
 * the voice's values into the grid that the settings object owns. After a program state, a
 * countdown can make the voice disregard X and Y changes, so that the loaded inputs are not
 * morphed over.
 */
#include "engine/modules/modulators/macros/VorSnapshotModulator.h"

#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <iterator>

namespace Vor {
namespace {
namespace VorSnapshotModulatorHelpers {
constexpr const char* kOutputPrefix = "V";
} // namespace VorSnapshotModulatorHelpers

// On above the store threshold (NaN shows off).
std::string snapshotSwitchText(float value) { return value > VorSnapshotModulator::kOnThreshold ? "ON" : "OFF"; }

} // namespace

VorSnapshotModulator::VorSnapshotModulator(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid), snapshotSettings(std::make_unique<VorSnapshotModulatorSettings>())
{
    settings = snapshotSettings.get();
    resizeParameters(kNumParameters);
}

// Members are destroyed before the base class, so the base's pointer is cleared first and cannot
// dangle while the base is torn down.
VorSnapshotModulator::~VorSnapshotModulator() { settings = nullptr; }

const VorPluginInfo* VorSnapshotModulator::getPluginInfo() { return builtInRecord<VorSnapshotModulator>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorSnapshotModulator::createVoiceManager() { return makeVoiceManager<Voice>(); }

void VorSnapshotModulator::interpolateSnapshots(float x, float y)
{
    std::array<float, kNumInputs> results {};
    snapshotSettings->getGrid().morph(x, y, results.data());
    // The indices run from 12 up, past both select parameters, so these calls never move X or Y
    // and cannot start another morph by that path.
    for (int j = 0; j < kNumInputs; ++j)
        setParameter(kFirstInput + j, results[static_cast<std::size_t>(j)]);
}

const VorParameterTable& VorSnapshotModulator::getParameterTable()
{
    using Table = VorParameterTable;
    using M = VorSnapshotModulator;
    // The eight input rows share this unnamed template, and each copy differs only in the name it
    // is given.
    static constexpr VorParameterRow kInputRow = row("").shownBy(&Table::member<M, &M::inputText>);
    static constexpr VorParameterRow kRows[] = {
        row("X").shownBy(&Table::member<M, &M::columnText>),
        row("Y").shownBy(&Table::member<M, &M::rowText>),
        row("Snapshot").shownAs(&snapshotSwitchText),
        row("Select X"),
        row("Select Y"),
        kInputRow.named("Input1"),
        kInputRow.named("Input2"),
        kInputRow.named("Input3"),
        kInputRow.named("Input4"),
        kInputRow.named("Input5"),
        kInputRow.named("Input6"),
        kInputRow.named("Input7"),
        kInputRow.named("Input8"),
    };
    // The parameters run from 7 to 19, which makes 13 rows: five controls and eight inputs. Row
    // order must follow the index constants.
    static_assert(std::size(kRows) == kNumParameters - kX, "a row per parameter after the base's");
    static constexpr Table kTable(kX, kRows);
    return kTable;
}

void VorSnapshotModulator::setParameter(int index, float value)
{
    // The select parameter keeps its own value as well. The mirrored write names the base class,
    // so it does not come back through this override.
    VorModulator::setParameter(index, value);
    if (index == kSelectX)
        VorModulator::setParameter(kX, value);
    else if (index == kSelectY)
        VorModulator::setParameter(kY, value);
}

std::string VorSnapshotModulator::columnText(int, float value)
{
    // Columns count from 0 in the grid and from 1 in the text, so column 0 reads "1".
    return std::to_string(snapshotSettings->getGrid().storeColumn(value) + 1);
}

std::string VorSnapshotModulator::rowText(int, float value)
{
    return std::to_string(snapshotSettings->getGrid().storeRow(value) + 1);
}

std::string VorSnapshotModulator::inputText(int index, float value)
{
    // Two numberings meet here: display rules count inputs from 1, textFor from 0. Parameter 12
    // therefore uses display(1) and passes 0.
    const ControlDisplay& rules = snapshotSettings->display(index - kFirstInput + 1);
    VorPlugin* named = rules.namesModule() ? findModule(rules.moduleUid) : nullptr;
    if (auto text = rules.textFor(*this, index - kFirstInput, value, named))
        return *text;
    return plainParameterDisplay(index, value);
}

std::string VorSnapshotModulator::getDefaultOutputName(int output)
{
    return VorSnapshotModulatorHelpers::kOutputPrefix + std::to_string(output + 1);
}

void VorSnapshotModulator::refreshVoicesAfterLoad()
{
    ScopedProcessingSuspension suspension(getOwnerInstrument());
    VorModulator::refreshVoicesAfterLoad();
}

// ---- Settings

std::size_t VorSnapshotModulator::VorSnapshotModulatorSettings::slot(int input)
{
    // Numbers outside the range land on the nearest end instead of outside the array: 0 gives slot
    // 0, and 9 gives slot 7.
    return static_cast<std::size_t>(std::clamp(input, 1, kNumInputs) - 1);
}

const Vudarar::SettingsTable<VorSnapshotModulator::VorSnapshotModulatorSettings>&
VorSnapshotModulator::VorSnapshotModulatorSettings::table()
{
    using S = VorSnapshotModulatorSettings;
    using Table = Vudarar::SettingsTable<S>;
    static const Table rows = { Table::flag(kIgnoreXYKey, &S::ignoreXY, false) };
    return rows;
}

void VorSnapshotModulator::VorSnapshotModulatorSettings::getState(picojson::value& value)
{
    table().write(*this, value);
    // picojson's get needs the value to hold an object by now, so the table is written first; the
    // grid and the displays then add their keys to that same object.
    auto& members = value.get<picojson::object>();
    grid.writeJson(members);
    for (int input = 1; input <= kNumInputs; ++input)
        display(input).writeJson(members, input);
}

bool VorSnapshotModulator::VorSnapshotModulatorSettings::setState(const picojson::value& value)
{
    // The order matters: the reset puts the ignore flag back to false, the next call raises it,
    // and the read comes last so that a stored false still wins.
    resetToDefaults();
    // An absent ignore flag reads as set.
    setIgnoringXYAfterState(true);
    table().read(*this, value);
    grid.readJson(value);
    for (int input = 1; input <= kNumInputs; ++input)
        display(input).readJson(value, input);
    return true;
}

void VorSnapshotModulator::VorSnapshotModulatorSettings::resetToDefaults()
{
    grid.restoreDefaults();
    table().reset(*this);
    for (ControlDisplay& rules : displays)
        rules.restoreDefaults();
}

// ---- Voice

float VorSnapshotModulator::Voice::valueOr0(int index) const
{
    // An index past the end of the voice's modulation values reads as 0 instead of reaching beyond
    // them.
    return index < getNumModulationValues() ? getModulationValue(index) : 0.0f;
}

void VorSnapshotModulator::Voice::setParameter(int index, float value)
{
    switch (index) {
    case kX:
    case kY:
        // A move during the hold-off is dropped, not postponed: no morph follows when the
        // countdown ends unless something asks for one again.
        if (holdOff.load(std::memory_order_relaxed) == 0)
            morphPending.store(true, std::memory_order_relaxed);
        break;
    case kSnapshot:
        // The match is exact, so 0.9 stores nothing although its text reads "ON".
        if (value == kStoreValue) {
            storeSnapshot();
            // This request skips the hold-off check, so a store is followed by a morph even during
            // the countdown.
            morphPending.store(true, std::memory_order_relaxed);
        }
        break;
    default:
        ModulatorVoice::setParameter(index, value);
        break;
    }
}

void VorSnapshotModulator::Voice::storeSnapshot()
{
    // The set is gathered from the voice's modulation values, not from the module's parameters
    // that getOutputValue reads.
    std::array<float, kNumInputs> values {};
    for (int j = 0; j < kNumInputs; ++j)
        values[static_cast<std::size_t>(j)] = valueOr0(kFirstInput + j);
    snapshots()->getSnapshotSettings().getGrid().store(valueOr0(kX), valueOr0(kY), values.data());
}

void VorSnapshotModulator::Voice::start()
{
    // The flag begins as true, so it is cleared here to keep a mere start from morphing over the
    // inputs. A request raised during the base's start would survive, because the clearing comes
    // first.
    morphPending.store(false, std::memory_order_relaxed);
    ModulatorVoice::start();
}

void VorSnapshotModulator::Voice::afterProgramLoad()
{
    if (!snapshots()->getSnapshotSettings().isIgnoringXYAfterState())
        return;
    // Drops a morph that was requested before this call, for example by settingsChanged; the
    // hold-off alone would not stop it, since processControlRate runs any pending morph.
    morphPending.store(false, std::memory_order_relaxed);
    holdOff.store(kHoldOffTicks, std::memory_order_relaxed);
}

void VorSnapshotModulator::Voice::processControlRate()
{
    // From 16, the first tick leaves 15 and the sixteenth leaves 0; from then on, moves of X and Y
    // count again.
    const std::uint32_t left = holdOff.load(std::memory_order_relaxed);
    if (left != 0)
        holdOff.store(left - 1, std::memory_order_relaxed);
    // Several moves between two ticks share one flag, so they cost a single morph at the latest
    // position.
    if (morphPending.load(std::memory_order_relaxed)) {
        snapshots()->interpolateSnapshots(valueOr0(kX), valueOr0(kY));
        morphPending.store(false, std::memory_order_relaxed);
    }
}

float VorSnapshotModulator::Voice::getOutputValue(int output)
{
    if (output < 0 || output >= kNumInputs)
        return 0.0f;
    return module->getParameter(kFirstInput + output);
}

} // namespace Vor

#pragma once
// The engine parameters of a project, read from "parameters.json": what each one drives,
// how it is shown, and the lock-free sets through which applied values reach the engine
// and the instrument. Loaded on the UI thread; values are applied on the host's threads.
//
// Cached module pointers are cleared on the UI thread by invalidateTargets and
// forgetModule, and filled there by resolveTargets and resolveMissingTargets. The caller
// must not run applyParameterValue (or any other value operation) while a state load is
// clearing them or a module is being removed. Off the UI thread a caller passes a registry
// that looks nothing up: the targets are the cached ones, so that no other thread walks the
// instrument's registry while the UI thread changes it.

#include "engine/content/ParameterTargets.h"
#include "engine/content/ParameterValueArray.h"
#include "framework/state/JsonParametersDescription.h"
#include "framework/voices/ModulationArithmetic.h"

#include <duktape.h>
#include <picojson.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VorProject;

class VorParametersDefinition : public Vudarar::JsonParametersDescription {
public:
    static constexpr const char* kFileName = "parameters.json";

    // ---- Alerts.
    static constexpr const char* kNotFoundTitle = "Mervic Engine";
    static constexpr const char* kNotFoundMessage = "Parameters definition not found";
    static constexpr const char* kParseErrorTitle = "Error loading parameters.json";
    static constexpr const char* kUndecodableMessage = "The compressed data could not be read";
    static constexpr const char* kParameterErrorTitle = "Error";
    static constexpr const char* kParameterErrorPrefix = "Error parsing parameter:";
    static constexpr const char* kLookupErrorTitle = "Error looking up parameter";

    // ---- Top-level keys of the object form.
    static constexpr const char* kGroupsKey = "pg";
    static constexpr const char* kRelationsKey = "pr";

    // ---- Keys of a parameter object.
    static constexpr const char* kTargetsKey = "m";
    static constexpr const char* kLinksKey = "M";
    static constexpr const char* kCanModifyKey = "canModifyOtherParams";
    static constexpr const char* kHiddenKey = "hidden";
    static constexpr const char* kSubmenuDelimiterKey = "submenuDelimiter";
    static constexpr const char* kTriggerKey = "tr";
    static constexpr const char* kUnitKey = "u";
    static constexpr const char* kRandomGroupKey = "r";
    static constexpr const char* kGroupKey = "pg";
    static constexpr const char* kDefaultKey = "d";
    static constexpr const char* kDirectUidKey = "du";
    static constexpr const char* kDirectParameterKey = "dp";
    static constexpr const char* kStepsKey = "st";
    static constexpr const char* kAlsoApplyKey = "pa";
    static constexpr const char* kDisplayTextsKey = "cd";
    static constexpr const char* kFirstDisplayTextKey = "sd0";
    static constexpr const char* kSecondDisplayTextKey = "sd1";
    static constexpr std::int64_t kSwitchBit = 1;

    // ---- Keys of a target object.
    static constexpr const char* kTargetUidKey = "t";
    static constexpr const char* kTargetParameterKey = "p";
    static constexpr const char* kTargetLowKey = "l";
    static constexpr const char* kTargetHighKey = "h";
    static constexpr const char* kTargetX1Key = "x1";
    static constexpr const char* kTargetX2Key = "x2";
    static constexpr const char* kTargetLinkKey = "ml";
    // The kind of module the target was written for ("@OmbraKOsc"): a module of another
    // kind under the target's uid counts as missing. Without it any kind is taken.
    static constexpr const char* kTargetKindKey = "k";

    // ---- Keys of a relation object.
    static constexpr const char* kRelationSourceKey = "src";
    static constexpr const char* kRelationDestinationKey = "dst";
    static constexpr const char* kRelationModeKey = "mode";
    static constexpr const char* kRelationFullKey = "full";
    static constexpr const char* kRelationDelayKey = "delay";
    static constexpr const char* kRelationEndEditKey = "endEdit";

    // ---- Values.
    static constexpr float kCurrentValue = -1.0f;       // display argument: the current value
    static constexpr float kTriggerThreshold = 0.5f;
    static constexpr float kSwitchThreshold = 0.5f;     // link "enabled" property
    static constexpr std::int32_t kUnknownSteps = -1;
    static constexpr std::int32_t kSwitchSteps = 2;
    static constexpr float kTypedPercent = 0.01f;       // typed integers are percent

    // ---- Link properties: a target with link >= 0 drives the property named by its parameter.
    enum LinkProperty : std::int32_t {
        kLinkEnabled = 0,
        kLinkMin,
        kLinkMax,
        kLinkAmount,
        kLinkPolarity,
        kLinkShaper,
        kLinkShaperAmount,
        kNumLinkProperties
    };
    static constexpr std::int32_t kMaxPolarity = Vudarar::kNumModulationPolarities - 1;
    static constexpr std::int32_t kMaxShaper = Vudarar::kNumModulationShapers - 1;
    static constexpr const char* kOnText = "ON";
    static constexpr const char* kOffText = "OFF";
    static constexpr const char* kUnknownPropertyText = "??";
    static constexpr float kPercentScale = 100.0f;

    // ---- Relation modes: the low byte says what the control-rate step does.
    static constexpr std::uint32_t kRelationNone = 0;
    static constexpr std::uint32_t kRelationAutomate = 1;
    static constexpr std::uint32_t kRelationAutomateAndRefresh = 2;
    static constexpr std::uint32_t kRelationEditGesture = 3;
    static constexpr std::uint32_t kRelationRefreshDisplay = 4;
    static constexpr std::uint32_t kRelationActionMask = 0xFF;
    static constexpr std::uint32_t kRelationNotifyFirst = 0x100;
    static constexpr std::uint32_t kRelationFullMode = kRelationAutomate;
    static constexpr std::uint32_t kRelationPartialMode = kRelationAutomateAndRefresh;

    // An atomic value that copies by value, so records holding caches stay copyable.
    // Written by whichever thread fills a cache, cleared on the UI thread.
    template <typename T>
    class AtomicCell {
    public:
        AtomicCell() = default;
        AtomicCell(const AtomicCell& other) : value(other.get()) {}
        AtomicCell& operator=(const AtomicCell& other)
        {
            set(other.get());
            return *this;
        }
        T get() const { return value.load(std::memory_order_acquire); }
        void set(T v) const { value.store(v, std::memory_order_release); }
        T exchange(T v) const { return value.exchange(v, std::memory_order_acq_rel); }

    private:
        mutable std::atomic<T> value { T {} };
    };

    struct Target {
        std::string uid;
        std::string kind;
        std::int32_t parameter = 0;
        std::int32_t link = -1;
        float low = 0.0f;
        float high = 1.0f;
        float x1 = 0.0f;
        float x2 = 1.0f;
        float scale = 1.0f;
        AtomicCell<ParameterTargetModule*> module;
        AtomicCell<ParameterTargetModulator*> modulator;

        bool holds(float v) const { return x1 <= v && v <= x2; }
        // Engine value to target value.
        float forward(float v) const;
        // Target value to engine value, limited to 0..1.
        float inverse(float t) const;
    };

    struct Relation {
        std::uint32_t destination = 0;
        std::uint32_t mode = kRelationNone;
        std::uint32_t delay = 0;
        bool endEdit = false;
    };

    struct Parameter {
        std::vector<Target> targets;
        std::vector<std::string> linkIds;
        std::vector<std::uint32_t> links;
        std::vector<Relation> relations;
        std::vector<std::int32_t> alsoApply;
        AtomicCell<bool> busy; // set while the "pa" list is re-applied
        bool canModifyOtherParams = false;
        bool hidden = false;
        char submenuDelimiter = 0;
        std::int64_t group = 0;
        bool isSwitch = false;
        bool isTrigger = false;
        std::int32_t steps = kUnknownSteps;
        std::string randomGroup;
        float defaultValue = 0.0f;
        std::string directUid;
        std::int32_t directParameter = 0;
        std::vector<std::string> displayTexts;
        std::string unit;
        AtomicCell<ParameterTargetModule*> cachedModule;
    };

    struct PendingRelation {
        std::uint32_t mode = kRelationNone;
        std::uint32_t delay = 0;
    };

    // `project` owns the definitions and may be null.
    explicit VorParametersDefinition(VorProject* project = nullptr);
    ~VorParametersDefinition() override;
    VorParametersDefinition(const VorParametersDefinition&) = delete;
    VorParametersDefinition& operator=(const VorParametersDefinition&) = delete;

    VorProject* getProject() const { return project; }

    // ---- Loading (UI thread, before audio starts).
    // Parses `text` (plain or zlib) and builds every record; problems are reported
    // and leave an empty or partly read definition.
    void init(const std::string& text);
    // As init, but an empty text (a missing file) is reported and loads nothing.
    void loadFromText(const std::string& text);
    // Sets one global integer per parameter id (a later duplicate wins); false
    // for a null context or when duktape fails. Never lets a duktape error escape.
    bool defineScriptGlobals(duk_context* ctx) const;

    void jonParseError(const std::string& message) override;

    // ---- Description queries. Indexes outside the list give "", false or -1.
    bool isParameterAutomatable(int index) const override;
    // UI thread: writes "cba" and the cached answer, which readers on any thread see at once.
    void setParameterAutomatable(int index, bool automatable) override;
    // Index of a parameter id; an unknown id is reported and gives -1.
    std::int32_t getParameterIndex(const std::string& id) const;
    char getSubmenuDelimiter(int index) const;
    bool isParameterHidden(int index) const;
    bool canModifyOtherParameters(int index) const;
    bool isSwitch(int index) const;
    bool isTrigger(int index) const;
    std::int32_t getNumParameterGroups() const;
    std::string getParameterGroupName(int group) const;
    std::int32_t getParameterGroup(int index) const;
    bool isInRandomGroup(int index, const std::string& group) const;
    bool isLinkedParameter(int index) const;
    // Whether what the parameter drives is there: a module of the expected kind for at
    // least one of its targets (through its links); true for a parameter that drives no
    // module at all, false outside the list.
    bool hasTargetModule(const ParameterTargetRegistry& registry, int index) const;

    // The parsed record of a parameter, or null.
    const Parameter* getParameterRecord(int index) const;
    const picojson::value& getGroups() const { return groups; }
    const picojson::value& getRelations() const { return relationList; }

    // ---- Values. None allocates on the apply path once resolveTargets ran.
    ParameterTargetModule* getTargetModule(const Parameter& parameter, const ParameterTargetRegistry& registry,
                                           float v) const;
    float getParameterDefault(const ParameterTargetRegistry& registry, int index) const;
    float computeParameterValue(const ParameterTargetRegistry& registry, const ParameterValueArray& values,
                                int index) const;
    void updateParameterValue(const ParameterTargetRegistry& registry, ParameterValueArray& values, int index) const;
    void updateAllParameterValues(const ParameterTargetRegistry& registry, ParameterValueArray& values) const;
    // Sets the targets, follows links, arms a trigger, queues relations, re-applies
    // the "pa" list and marks the parameter changed. Lock-free and allocation-free.
    void applyParameterValue(const ParameterTargetRegistry& registry, ParameterValueArray& values, int index,
                             float value);
    // `value` kCurrentValue shows the current value.
    std::string getParameterDisplay(const ParameterTargetRegistry& registry, const ParameterValueArray& values,
                                    int index, float value) const;
    float getParameterValueFromText(const ParameterTargetRegistry& registry, int index, const std::string& text) const;
    std::int32_t getParameterNumSteps(const ParameterTargetRegistry& registry, int index) const;
    std::string getParameterDisplayName(const ParameterTargetRegistry& registry, int index) const;
    void beginParameterEdit(const ParameterTargetRegistry& registry, int index);
    void endParameterEdit(const ParameterTargetRegistry& registry, int index);

    // ---- Run-time sets.
    // Moves the triggered parameters into the reset set. Control-rate step.
    void collectTriggers();
    void markParameterChanged(int index);
    // Queues every relation of the parameter whose end-of-edit flag equals `endEdit`.
    void queueRelations(int index, bool endEdit);
    void clearPendingRelations();

    // Control-rate step: when relations are pending, counts each slot's delay down
    // and calls action(int parameter, std::uint32_t mode) for each slot whose delay
    // ran out and whose mode's low byte is an action (1..4); the whole mode word is
    // passed. A slot replaced during the walk stays pending. Allocation-free.
    template <typename Action>
    void walkPendingRelations(Action&& action);
    // Engine steps: call visit(int parameter) for every parameter of the changed
    // (reset) set, clearing it. One atomic load when nothing is set.
    template <typename Visitor>
    void drainChangedParameters(Visitor&& visit)
    {
        drainSet(changedSet, changedFlag, visit);
    }
    template <typename Visitor>
    void drainResetParameters(Visitor&& visit)
    {
        drainSet(resetSet, resetFlag, visit);
    }

    bool hasChangedParameters() const { return changedFlag.load(std::memory_order_acquire); }
    bool hasTriggeredParameters() const { return triggeredFlag.load(std::memory_order_acquire); }
    bool hasResetParameters() const { return resetFlag.load(std::memory_order_acquire); }
    bool hasPendingRelations() const { return pendingFlag.load(std::memory_order_acquire); }
    PendingRelation getPendingRelation(int index) const;

    // ---- Module caches (UI thread).
    // Empties the sets, refills the automatable cache and looks every target up.
    void resolveTargets(const ParameterTargetRegistry& registry);
    // Looks up the targets not cached yet (a module added or renamed since), keeping the sets.
    void resolveMissingTargets(const ParameterTargetRegistry& registry);
    void invalidateTargets();
    void forgetModule(const ParameterTargetModule* module);

private:
    // Fixed-size bit set of atomic words; sized only while loading.
    class AtomicBitSet {
    public:
        void allocate(std::size_t bits);
        void clear();
        void set(std::size_t bit) { words[bit / kWordBits].fetch_or(bitOf(bit), std::memory_order_acq_rel); }
        void unset(std::size_t bit) { words[bit / kWordBits].fetch_and(~bitOf(bit), std::memory_order_acq_rel); }
        bool test(std::size_t bit) const
        {
            return bit / kWordBits < numWords && (words[bit / kWordBits].load(std::memory_order_acquire) & bitOf(bit)) != 0;
        }
        std::size_t wordCount() const { return numWords; }
        std::uint64_t take(std::size_t word) { return words[word].exchange(0, std::memory_order_acq_rel); }
        void add(std::size_t word, std::uint64_t bits) { words[word].fetch_or(bits, std::memory_order_acq_rel); }
        void store(std::size_t word, std::uint64_t bits) { words[word].store(bits, std::memory_order_release); }

        static constexpr std::size_t kWordBits = 64;

    private:
        static std::uint64_t bitOf(std::size_t bit) { return std::uint64_t { 1 } << (bit % kWordBits); }

        std::unique_ptr<std::atomic<std::uint64_t>[]> words;
        std::size_t numWords = 0;
    };

    static constexpr int kSlotDelayShift = 32;
    static constexpr std::uint64_t kSlotModeMask = 0xFFFFFFFFu;
    static constexpr std::uint64_t kSlotDelayUnit = std::uint64_t { 1 } << kSlotDelayShift;

    static std::uint64_t packSlot(std::uint32_t mode, std::uint32_t delay)
    {
        return (static_cast<std::uint64_t>(delay) << kSlotDelayShift) | mode;
    }

    template <typename Visitor>
    static void drainSet(AtomicBitSet& set, std::atomic<bool>& flag, Visitor& visit);

    bool contains(int index) const { return index >= 0 && static_cast<std::size_t>(index) < parameters.size(); }
    const Parameter* parameterAt(int index) const { return contains(index) ? &parameters[static_cast<std::size_t>(index)] : nullptr; }
    // Follows first links to the parameter that has none.
    int resolveFirstLinks(int index) const;

    void buildParameters(const picojson::array& list);
    bool buildParameter(const picojson::value& element, Parameter& parameter, std::size_t count) const;
    void resolveLinks();
    void buildRelations();
    void allocateRuntimeSets();
    void clearModuleCaches();
    void reportLookupError(const std::string& id) const;

    ParameterTargetModule* targetModule(const Target& target, const ParameterTargetRegistry& registry) const;
    ParameterTargetModulator* targetModulator(const Target& target, const ParameterTargetRegistry& registry) const;
    std::int32_t getTargetParameterIndex(const Parameter& parameter, const ParameterTargetRegistry& registry,
                                         float v) const;
    const Target* targetHolding(const Parameter& parameter, float v) const;
    // The target that speaks for the parameter at `v`, passing over targets that name a kind
    // no module of theirs has: the first holding `v` when its module is there, else the first;
    // null without targets.
    const Target* presentTarget(const Parameter& parameter, const ParameterTargetRegistry& registry, float v) const;
    static std::string getDisplayText(const Parameter& parameter, float v);
    void queueRelation(const Relation& relation);

    static float readLinkProperty(const ParameterTargetModulator& modulator, int link, std::int32_t property);
    static void writeLinkProperty(ParameterTargetModulator& modulator, int link, std::int32_t property, float x);
    static std::string displayLinkProperty(const ParameterTargetModulator* modulator, std::int32_t property, float v);
    static float linkPropertyDefault(std::int32_t property);

    VorProject* project;
    bool parseErrorReported = false;
    std::vector<Parameter> parameters;
    std::map<std::string, std::int32_t> ids;
    picojson::value groups;
    picojson::value relationList;

    AtomicBitSet automatableCache;
    std::atomic<bool> automatableCacheFilled { false };
    AtomicBitSet changedSet;
    std::atomic<bool> changedFlag { false };
    AtomicBitSet triggeredSet;
    std::atomic<bool> triggeredFlag { false };
    AtomicBitSet resetSet;
    std::atomic<bool> resetFlag { false };
    std::unique_ptr<std::atomic<std::uint64_t>[]> pendingSlots;
    std::size_t numPendingSlots = 0;
    std::atomic<bool> pendingFlag { false };
};

template <typename Visitor>
void VorParametersDefinition::drainSet(AtomicBitSet& set, std::atomic<bool>& flag, Visitor& visit)
{
    if (!flag.load(std::memory_order_relaxed) || !flag.exchange(false, std::memory_order_acq_rel))
        return;
    for (std::size_t word = 0; word < set.wordCount(); ++word) {
        std::uint64_t bits = set.take(word);
        while (bits != 0) {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            visit(static_cast<int>(word * AtomicBitSet::kWordBits + static_cast<std::size_t>(bit)));
        }
    }
}

template <typename Action>
void VorParametersDefinition::walkPendingRelations(Action&& action)
{
    if (!pendingFlag.load(std::memory_order_relaxed) || !pendingFlag.exchange(false, std::memory_order_acq_rel))
        return;
    bool stillPending = false;
    for (std::size_t i = 0; i < numPendingSlots; ++i) {
        std::uint64_t slot = pendingSlots[i].load(std::memory_order_acquire);
        const auto mode = static_cast<std::uint32_t>(slot & kSlotModeMask);
        if (mode == kRelationNone)
            continue;
        if ((slot >> kSlotDelayShift) != 0) {
            // Replaced meanwhile: the new entry is handled by a later walk.
            pendingSlots[i].compare_exchange_strong(slot, slot - kSlotDelayUnit, std::memory_order_acq_rel);
            stillPending = true;
            continue;
        }
        if (!pendingSlots[i].compare_exchange_strong(slot, 0, std::memory_order_acq_rel)) {
            stillPending = true;
            continue;
        }
        const std::uint32_t act = mode & kRelationActionMask;
        if (act >= kRelationAutomate && act <= kRelationRefreshDisplay)
            action(static_cast<int>(i), mode);
    }
    if (stillPending)
        pendingFlag.store(true, std::memory_order_release);
}

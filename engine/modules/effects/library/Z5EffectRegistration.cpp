// Gives every wrapped library effect's tag its creator when the program starts: the kind's own
// for each module the library offers (one registerZ5Kind line each, with its header), the
// unavailable creator for the rest. Static initialisation only.

#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/DeEsser.h"
#include "dsp/effects/dynamics/Dyn3Compressor.h"
#include "dsp/effects/dynamics/Expander.h"
#include "dsp/effects/dynamics/Gate.h"
#include "dsp/effects/dynamics/Maximizer.h"
#include "dsp/effects/dynamics/NoiseGate.h"
#include "dsp/effects/dynamics/Pumper.h"
#include "dsp/effects/dynamics/SafetyLimiter.h"
#include "dsp/effects/dynamics/Transient.h"
#include "dsp/effects/eq/GraphicEQ.h"
#include "dsp/effects/eq/Jexo.h"
#include "dsp/effects/eq/KillEQ.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"
#include "dsp/effects/modulation/Chorus.h"
#include "dsp/effects/modulation/DimensionChorus.h"
#include "dsp/effects/modulation/DoubleVibrato.h"
#include "dsp/effects/modulation/Ensemble.h"
#include "dsp/effects/modulation/Flanger.h"
#include "dsp/effects/modulation/JunoChorus.h"
#include "dsp/effects/modulation/MultiChorus.h"
#include "dsp/effects/modulation/RotarySpeaker.h"
#include "dsp/effects/modulation/Stutter.h"
#include "dsp/effects/modulation/Phaser.h"
#include "dsp/effects/modulation/VintageChorus.h"
#include "dsp/effects/modulation/VintageFlanger.h"
#include "dsp/effects/modulation/VintagePhaser.h"
#include "dsp/effects/modulation/VintageTremolo.h"
#include "dsp/effects/modulation/VolumeMods.h"
#include "dsp/effects/pitch/FrequencyShifter.h"
#include "dsp/effects/pitch/GrainCloud.h"
#include "dsp/effects/pitch/HalfSpeed.h"
#include "dsp/effects/vocal/AutoTune.h"
#include "dsp/effects/vocal/VocalHarmonizer.h"
#include "dsp/effects/pitch/PitchShift.h"
#include "dsp/effects/pitch/PitchShifter.h"
#include "engine/modules/effects/library/VorZ5Kinds.h"
// Reverbs and delays.
#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/DiffuserDelay.h"
#include "dsp/effects/delays/DiffusorDelayMKII.h"
#include "dsp/effects/delays/DJDelay.h"
#include "dsp/effects/delays/DynamicDelay.h"
#include "dsp/effects/delays/FilterTapDelay.h"
#include "dsp/effects/delays/FinalDelay.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/PlimsyDelay.h"
#include "dsp/effects/delays/TapeDelay.h"
#include "dsp/effects/reverbs/AnimatedReverb.h"
#include "dsp/effects/reverbs/DattorroReverb.h"
#include "dsp/effects/reverbs/DattorroReverbSimplified.h"
#include "dsp/effects/reverbs/EconomyReverb.h"
#include "dsp/effects/reverbs/ModReverb.h"
#include "dsp/effects/reverbs/NonLinearReverb.h"
#include "dsp/effects/reverbs/SpringReverb.h"
// Drives, clippers and filters.
#include "dsp/effects/distortion/AmpSimulator.h"
#include "dsp/effects/distortion/Decimator.h"
#include "dsp/effects/distortion/DigitalDistortion.h"
#include "dsp/effects/distortion/DiodeClip.h"
#include "dsp/effects/distortion/Distortion.h"
#include "dsp/effects/distortion/Enhancer.h"
#include "dsp/effects/distortion/ProfiledDistortion.h"
#include "dsp/effects/distortion/ProfiledEQ.h"
#include "dsp/effects/distortion/TrindleMKII.h"
#include "dsp/effects/distortion/TubeDrive.h"
#include "dsp/effects/distortion/Vinyl.h"
#include "dsp/effects/distortion/VinylNoise.h"
#include "dsp/effects/filters/FuzzWah.h"
#include "dsp/effects/filters/HarmonicEQ.h"
#include "dsp/effects/filters/Spectral.h"
#include "dsp/effects/filters/VintageFilter.h"
#include "dsp/effects/reverbs/StereoReverb.h"
#include "dsp/effects/reverbs/StereoReverbSimplified.h"
#include "dsp/effects/utility/StereoPanTrim.h"
#include "dsp/effects/utility/StereoWidth.h"
#include "dsp/effects/vocal/TalkBox.h"
#include "dsp/effects/vocal/VocalDoubler.h"
#include "dsp/effects/vocal/Vocoder.h"

namespace {

// Registers creators as a side effect of being constructed: each line ties one module class to its
// tag and marks that row in z5KindsWithCreator. The 77 lines cover all 77 rows of VOR_Z5_KINDS, so
// the closing call finds nothing to fill; take a line out and that row's tag gets the creator that
// returns null.
struct Z5EffectRegistration {
    // The registerZ5Kind lines may stand in any order, since each finds its row by tag. The
    // closing call has to stay last: run earlier, it would add the null creator for rows whose own
    // line is still to come, and those tags would be added twice.
    Z5EffectRegistration()
    {
        // A new kind needs a row in VOR_Z5_KINDS, its header included above, because the list only
        // forward-declares the class, and a line here. For this one the tag "@Z5Compressor" is
        // found at row 4, counted from 0, and flag 4 is set.
        Vor::registerZ5Kind<Ysk::Z5M::Compressor>();
        Vor::registerZ5Kind<Ysk::Z5M::Dyn3Compressor>();
        Vor::registerZ5Kind<Ysk::Z5M::Expander>();
        Vor::registerZ5Kind<Ysk::Z5M::Gate>();
        Vor::registerZ5Kind<Ysk::Z5M::NoiseGate>();
        Vor::registerZ5Kind<Ysk::Z5M::Maximizer>();
        Vor::registerZ5Kind<Ysk::Z5M::SafetyLimiter>();
        Vor::registerZ5Kind<Ysk::Z5M::Pumper>();
        Vor::registerZ5Kind<Ysk::Z5M::Transient>();
        Vor::registerZ5Kind<Ysk::Z5M::DeEsser>();
        Vor::registerZ5Kind<Ysk::Z5M::ParametricEQ>();
        Vor::registerZ5Kind<Ysk::Z5M::ThreeBandEQ>();
        Vor::registerZ5Kind<Ysk::Z5M::GraphicEQ>();
        Vor::registerZ5Kind<Ysk::Z5M::KillEQ>();
        // The tag is the class name as spelled, so renaming a class also changes the tag its
        // creator is registered under.
        Vor::registerZ5Kind<Ysk::Z5M::Jexo>();
        // Reverbs and delays.
        Vor::registerZ5Kind<Ysk::Z5M::Delay>();
        Vor::registerZ5Kind<Ysk::Z5M::DattorroReverb>();
        Vor::registerZ5Kind<Ysk::Z5M::DattorroReverbSimplified>();
        Vor::registerZ5Kind<Ysk::Z5M::StereoReverb>();
        Vor::registerZ5Kind<Ysk::Z5M::StereoReverbSimplified>();
        Vor::registerZ5Kind<Ysk::Z5M::NonLinearReverb>();
        Vor::registerZ5Kind<Ysk::Z5M::EconomyReverb>();
        Vor::registerZ5Kind<Ysk::Z5M::SpringReverb>();
        Vor::registerZ5Kind<Ysk::Z5M::ModReverb>();
        Vor::registerZ5Kind<Ysk::Z5M::DiffuserDelay>();
        Vor::registerZ5Kind<Ysk::Z5M::DJDelay>();
        Vor::registerZ5Kind<Ysk::Z5M::AnimatedReverb>();
        // Spelled differently from DiffuserDelay; the two are separate rows, 11 and 10, and the
        // spelling is part of each tag.
        Vor::registerZ5Kind<Ysk::Z5M::DiffusorDelayMKII>();
        Vor::registerZ5Kind<Ysk::Z5M::FinalDelay>();
        Vor::registerZ5Kind<Ysk::Z5M::DynamicDelay>();
        // One of the three kinds whose row has TakesExtraFlag true, with MultiTapDelay and
        // VintageFlanger. The flag is set in the list and reaches the adapter through the traits,
        // so the line here looks like the others.
        Vor::registerZ5Kind<Ysk::Z5M::TapeDelay>();
        Vor::registerZ5Kind<Ysk::Z5M::MultiTapDelay>();
        Vor::registerZ5Kind<Ysk::Z5M::FilterTapDelay>();
        Vor::registerZ5Kind<Ysk::Z5M::PlimsyDelay>();
        Vor::registerZ5Kind<Ysk::Z5M::Chorus>();
        Vor::registerZ5Kind<Ysk::Z5M::Ensemble>();
        Vor::registerZ5Kind<Ysk::Z5M::DimensionChorus>();
        Vor::registerZ5Kind<Ysk::Z5M::VintageChorus>();
        Vor::registerZ5Kind<Ysk::Z5M::Flanger>();
        Vor::registerZ5Kind<Ysk::Z5M::Phaser>();
        Vor::registerZ5Kind<Ysk::Z5M::MultiChorus>();
        Vor::registerZ5Kind<Ysk::Z5M::VintageFlanger>();
        Vor::registerZ5Kind<Ysk::Z5M::VintagePhaser>();
        Vor::registerZ5Kind<Ysk::Z5M::VintageTremolo>();
        // The last row, 76. A tag that matches no row gives index 77, which equals kNumZ5Kinds and
        // stops the build at the static_assert in registerZ5Kind.
        Vor::registerZ5Kind<Ysk::Z5M::VolumeMods>();
        Vor::registerZ5Kind<Ysk::Z5M::JunoChorus>();
        Vor::registerZ5Kind<Ysk::Z5M::RotarySpeaker>();
        Vor::registerZ5Kind<Ysk::Z5M::Stutter>();
        Vor::registerZ5Kind<Ysk::Z5M::DoubleVibrato>();
        // Pitch and frequency shifters.
        Vor::registerZ5Kind<Ysk::Z5M::FrequencyShifter>();
        Vor::registerZ5Kind<Ysk::Z5M::PitchShift>();
        // Tags are compared whole, so "@Z5PitchShifter" finds row 47 and is not taken for
        // "@Z5PitchShift" in row 46.
        Vor::registerZ5Kind<Ysk::Z5M::PitchShifter>();
        Vor::registerZ5Kind<Ysk::Z5M::GrainCloud>();
        Vor::registerZ5Kind<Ysk::Z5M::HalfSpeed>();
        // Vocal pitch processors.
        Vor::registerZ5Kind<Ysk::Z5M::AutoTune>();
        Vor::registerZ5Kind<Ysk::Z5M::VocalHarmonizer>();
        // Drives, clippers and filters.
        Vor::registerZ5Kind<Ysk::Z5M::DiodeClip>();
        // Row 0 is a valid result of the lookup; a missing tag is reported as kNumZ5Kinds, not as
        // 0.
        Vor::registerZ5Kind<Ysk::Z5M::AmpSimulator>();
        Vor::registerZ5Kind<Ysk::Z5M::Distortion>();
        Vor::registerZ5Kind<Ysk::Z5M::Enhancer>();
        Vor::registerZ5Kind<Ysk::Z5M::TubeDrive>();
        Vor::registerZ5Kind<Ysk::Z5M::ProfiledDistortion>();
        Vor::registerZ5Kind<Ysk::Z5M::ProfiledEQ>();
        Vor::registerZ5Kind<Ysk::Z5M::DigitalDistortion>();
        Vor::registerZ5Kind<Ysk::Z5M::VinylNoise>();
        // Row 27, between Flanger and FrequencyShifter: the list is not sorted by name, and the
        // lookup scans it from the start, so it does not depend on sorting.
        Vor::registerZ5Kind<Ysk::Z5M::TrindleMKII>();
        Vor::registerZ5Kind<Ysk::Z5M::Vinyl>();
        Vor::registerZ5Kind<Ysk::Z5M::Decimator>();
        Vor::registerZ5Kind<Ysk::Z5M::HarmonicEQ>();
        Vor::registerZ5Kind<Ysk::Z5M::FuzzWah>();
        Vor::registerZ5Kind<Ysk::Z5M::VintageFilter>();
        Vor::registerZ5Kind<Ysk::Z5M::Spectral>();
        // Stereo utilities.
        Vor::registerZ5Kind<Ysk::Z5M::StereoWidth>();
        Vor::registerZ5Kind<Ysk::Z5M::StereoPanTrim>();
        // Vocal processors.
        Vor::registerZ5Kind<Ysk::Z5M::VocalDoubler>();
        Vor::registerZ5Kind<Ysk::Z5M::TalkBox>();
        // Further kinds go above the closing call, so that their rows are marked before it looks
        // for unmarked ones.
        Vor::registerZ5Kind<Ysk::Z5M::Vocoder>();
        // Rows still awaiting their module keep the unavailable creator.
        Vor::registerUnavailableZ5Kinds();
    }
};

// Constructing this object is what runs the registrations. Nothing in this file refers to it
// afterwards, so a build that links the file from a static library has to make sure it is kept.
const Z5EffectRegistration registration;

} // namespace

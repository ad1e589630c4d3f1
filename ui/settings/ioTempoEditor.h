#pragma once
// The settings panel's tempo box: shows the configured tempo and opens a text field
// on any click; a committed number, held within 30 to 300 beats per minute, is
// stored, sent to the host and becomes the engine's tempo. UI thread only.

#include "framework/plugin/VstPlugin.h"
#include "framework/state/JsonHelpers.h"
#include "ui/settings/IoConfigMembers.h"
#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/IoSettingsClassNames.h"
#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/widgets/text/TextEditVectorBox.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Vor {

// Numbers read and printed the same way whatever the process locale.
namespace IoTempoText {
// Reads one number as "%f" does (leading blanks skipped, the longest numeric prefix,
// infinities and not-a-number included); nothing when no number starts the text.
std::optional<float> read(const std::string& text);
// The tempo with two decimals.
std::string print(float tempo);
} // namespace IoTempoText

template <const std::string* Name>
class ioTempoEditor : public Vudarar::TextEditVectorBox<Name>, public IoConfigWidget {
    using Box = Vudarar::TextEditVectorBox<Name>;

public:
    static constexpr std::int32_t kNoTag = -1;
    static constexpr float kDefaultTempo = 120.0f;
    static constexpr float kMinTempo = 30.0f;
    static constexpr float kMaxTempo = 300.0f;
    static constexpr std::uint8_t kOpaqueAlpha = 255;
    static constexpr const char* kMemberName = "tempo";

    ioTempoEditor(Vudarar::VstPlugin* engine, picojson::value* configuration)
        : Box(Box::getRectProperty(), nullptr, kNoTag), IoConfigWidget(configuration, engine)
    {
        this->setText(IoTempoText::print(getTempo()));
        this->editOnMouseDown = true;
    }

    static VSTGUI::CView* create(Vudarar::VstPlugin* engine, picojson::value* configuration)
    {
        return new ioTempoEditor(engine, configuration);
    }

    // The configured tempo as a number of either kind, else (also beyond a float's range)
    // kDefaultTempo.
    float getTempo() const
    {
        float tempo = kDefaultTempo;
        if (configuration != nullptr)
            Vudarar::readFloatIfPresent(tempo, *configuration, kMemberName);
        return tempo;
    }

    // Any button opens the field; the press is always taken.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        if (this->editOnMouseDown)
            this->editText();
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    // The field: the box's "default" colours and font unless the class names editor ones.
    void setupTextEdit(Vudarar::EditableText::MyTextEdit* edit) override
    {
        const auto* plain = this->getProperties(Vudarar::VARIANT_NONE);
        if (plain == nullptr)
            return;
        VSTGUI::CColor background = plain->backgroundColor;
        background.alpha = kOpaqueAlpha;
        edit->setBackColor(Box::getColorProperty("editorBackgroundColor", background));
        edit->setFontColor(Box::getColorProperty("editorForegroundColor", plain->foregroundColor));
        Vudarar::CFontDescEx* fallback = nullptr;
        if (plain->font != nullptr) {
            plain->font->remember();
            fallback = static_cast<Vudarar::CFontDescEx*>(plain->font);
        }
        if (Vudarar::CFontDescEx* font = Box::getFontPropertyWithDefault("editorFont", fallback)) {
            edit->setFont(font);
            font->forget();
        }
    }

    // Only a commit acts: a number is held within range, stored, sent and handed to the
    // engine; anything else restores the shown tempo.
    void textEditChanged(const std::string& text, bool committed) override
    {
        if (! committed)
            return;
        const std::optional<float> typed = IoTempoText::read(text);
        if (typed && *typed == *typed) {
            const float tempo = *typed < kMinTempo ? kMinTempo : (*typed > kMaxTempo ? kMaxTempo : *typed);
            IoConfigMembers::write(configuration, kMemberName, picojson::value(static_cast<double>(tempo)));
            apply();
            if (engine != nullptr)
                engine->setTempo(tempo);
        }
        this->setText(IoTempoText::print(getTempo()));
    }
};

extern template class ioTempoEditor<&ioAudioTempoClassName>;

} // namespace Vor

#pragma once
// Named filters run over a bitmap ("Box Blur": properties "Radius" and
// "InputBitmap"; the result replaces the input bitmap's pixels). UI thread.

#include "ui/toolkit/views/CBaseObject.h"

#include <map>
#include <string>

namespace VSTGUI {

class CBitmap;

class BitmapFilter : public CBaseObject {
public:
    static constexpr const char* kBoxBlur = "Box Blur";
    static constexpr const char* kRadius = "Radius";
    static constexpr const char* kInputBitmap = "InputBitmap";
    // The largest radius a blur accepts.
    static constexpr int kMaxRadius = 256;

    // A new filter of that name (one reference), or null for an unknown name.
    static BitmapFilter* create(const std::string& name);
    ~BitmapFilter() override;

    bool setProperty(const std::string& name, double value);
    bool setProperty(const std::string& name, CBitmap* bitmap);
    // Runs the filter over the input bitmap; false without one or with a bad property.
    bool run();

private:
    BitmapFilter() = default;

    std::map<std::string, double> numbers;
    CBitmap* input = nullptr;
};

} // namespace VSTGUI

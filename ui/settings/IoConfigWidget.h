#pragma once
// The second base of every settings panel widget: the panel's configuration and the
// engine, neither owned, both alive as long as the panel. UI thread only.

#include <picojson.h>

namespace Vudarar { class VstPlugin; }

namespace Vor {

class IoConfigWidget {
public:
    IoConfigWidget(picojson::value* configuration, Vudarar::VstPlugin* engine)
        : configuration(configuration), engine(engine)
    {
    }
    virtual ~IoConfigWidget() = default;

    // Sends the whole configuration to the host; the answer is not read, nothing is retried.
    void apply();

    picojson::value* getConfiguration() const { return configuration; }
    Vudarar::VstPlugin* getEngine() const { return engine; }

protected:
    picojson::value* configuration;
    Vudarar::VstPlugin* engine;
};

} // namespace Vor

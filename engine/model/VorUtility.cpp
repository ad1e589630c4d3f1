/*
 * Constructs the utilities' shared base and puts it at the global processing level.
 */
#include "engine/model/VorUtility.h"

VorUtility::VorUtility(IVorInstrument* instrument, const std::string& uid) : VorPlugin(instrument, uid)
{
    assignProcessingLevel(kGlobalLevel);
}

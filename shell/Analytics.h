#pragma once
// The processor's usage analytics: the owner the shell creates last in its
// constructor and deletes after effClose, and the observer tests attach to it.

#include "analytics/AnalyticsOwner.h"

#pragma once
// The parameter list the host sees: one fixed table of names, automation permissions
// and kinds, filled once by a derived class's constructor and only read afterwards,
// so every query may run on any thread.

#include "framework/state/ParametersDescription.h"

#include <map>
#include <set>
#include <string>

namespace Vudarar {

class MervicParametersDescription : public ParametersDescription {
public:
    // Kinds are 0 .. kNumKinds - 1.
    static constexpr int kNumKinds = 5;
    // The framework's display flags are kinds 0 .. kNumDisplayFlags - 1.
    static constexpr int kNumDisplayFlags = 4;

    struct Record {
        std::string name;
        bool canBeAutomated = true;
        std::set<int> kinds;
    };

    int getNumParameters() const override;
    // Empty for an index outside the table.
    std::string getParameterName(int index) const override;
    // False for an index outside the table.
    virtual bool canBeAutomated(int index) const;
    // False for an index outside the table and for a kind the record lacks.
    virtual bool hasParameterKind(int index, int kind) const;

    // The framework's names of the same answers.
    bool isParameterAutomatable(int index) const override { return canBeAutomated(index); }
    bool getParameterFlag(int index, int flag) const override;

protected:
    MervicParametersDescription() = default;

    // The record at `index`, or null; never inserts.
    const Record* findRecord(int index) const;

    std::map<int, Record> records;
};

} // namespace Vudarar

#include "settings/Module1.h"

namespace Module1 {

std::unique_ptr<TermPreferClass> gPref;

void Init()
{
    gPref = std::make_unique<TermPreferClass>(QStringLiteral("Quorvel_DovoDed"), QString());
    gPref->ReadData();
}

} // namespace Module1

#pragma once

#include "engine/CVariableManager.h"
#include "engine/CompiledExpression.h"

// The variable a name site of a compiled sequence finds, through the site's cache while the registry's
// visibility count stays (the name is interned again when the registry starts a new generation of ids).
inline VariableRecord* SiteVariable(const CompiledStep& site, CVariableManager& variables) {
    const uint64_t visibility = variables.Visibility();
    if (site.siteVisibility != visibility) {
        if (site.nameGeneration != variables.NameGeneration() || site.nameId < 0) {
            site.nameId = variables.InternName(site.name);
            site.nameGeneration = variables.NameGeneration();
        }
        site.siteRecord = variables.FindVariableById(site.nameId, -1);
        site.siteVisibility = visibility;
    }
    return site.siteRecord;
}

// Calls whose parameters live in a frame. A call from a numeric form to a function whose parameters are all
// numbers takes their bytes at the top of the registry's block, as registering them would, and stores the
// arguments there; the numeric forms of the body read and write them there, and the call leaves the
// registry's names and visibility as they were (the caller's names need not be found again). The first thing
// the body does that is not a numeric form on its parameters registers them over the same bytes, and from
// then on the call is the same as any other.
#include "engine/CCalcManager.h"

#include "engine/CVariableManager.h"

#include <algorithm>
#include <cstring>

void CCalcManager::MakeFrameLayout(const UserFunction& f) {
    UserFunction::FrameLayout& layout = f.frame;
    layout.registry = variables->Serial();
    layout.typesVersion = variables->TypesVersion();
    layout.stamp = ++frameLayouts;
    layout.usable = false;
    layout.size = 0;
    const size_t n = f.parameterTypes.size();
    if (n > UserFunction::FrameLayout::kMaxParameters || f.parameterNames.size() != n) {
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const std::string& name = f.parameterNames[i];
        // A second parameter of a name is refused by the registry: such calls register theirs.
        if (name.empty() ||
            std::find(f.parameterNames.begin(), f.parameterNames.begin() + static_cast<long>(i), name) !=
                f.parameterNames.begin() + static_cast<long>(i)) {
            return;
        }
        VariableRecord& shape = layout.shapes[i];
        if (!variables->NumberShape(f.parameterTypes[i], shape.kind, shape.elementSize)) {
            return;
        }
        shape.count = 0;
        shape.flags = 0;
        layout.offsets[i] = layout.size;
        layout.size += shape.elementSize;
    }
    layout.usable = true;
}

void CCalcManager::RegisterFrameParameters() {
    CallFrame& frame = *activeFrame;
    frame.registered = true;
    const UserFunction& f = *frame.function;
    const UserFunction::FrameLayout& layout = f.frame;
    uint8_t values[UserFunction::FrameLayout::kMaxParameters * 8];
    std::memcpy(values, variables->MemoryBase() + frame.at, static_cast<size_t>(layout.size));
    // The parameters take the frame's bytes again (it is the top of the block: nothing the body did before
    // registered anything), one level below the caller's scope, and the registry's frame begins with them.
    variables->ReleaseFrame(frame.at, layout.size);
    // A parameter refused here (it cannot be: the bytes were just given back) is missing as in any call whose
    // registration failed, and the name finds no variable.
    for (size_t i = 0; i < f.parameterTypes.size(); ++i) {
        const size_t before = variables->VariableCount();
        const VariableRecord* record =
            RegisterParameter(f, i, frame.scope) ? NewParameter(f, i, before) : nullptr;
        if (!record) {
            break;
        }
        std::memcpy(variables->MemoryBase() + record->storage, values + layout.offsets[i],
                    static_cast<size_t>(layout.shapes[i].elementSize));
    }
    variables->PushFrame(frame.scope);
}

// The tree form of an outermost compiled evaluation: numbers read from variables, computed, passed to script
// functions and stored. It is made once from the compiled sequence (which has read the text) and run without
// the sequence's values, names and cursors. Until the first call or store nothing changes, so when anything
// is not as foreseen before then the tree stops and the sequence runs instead; from the first call on the
// tree gives exactly the results and errors the sequence gives.
#include "engine/CCalcManager.h"

#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/NameSites.h"
#include "engine/ScriptTree.h"
#include "engine/StackGuard.h"

#include <algorithm>

namespace {

using ScriptArithmetic::Number;

// Trees larger than this, calls with more parameters or nested deeper are not made: the sequence runs them.
constexpr size_t kMaxTreeNodes = 256;
constexpr int32_t kMaxTreeParameters = 8;
constexpr int32_t kMaxTreeNesting = 64;
// Stack a level of the tree may take (the tree runs only where all its levels stay clear of the guard).
constexpr uintptr_t kTreeFrameAllowance = 2048;

bool IsNumericType(const std::string& type) {
    return ScriptArithmetic::IsNumeric(KindOfTypeName(type));
}

// The operator on two numbers of the same 32-bit integer kind, the commonest case, without the conversions of
// the general operators; false when the general ones must decide (other kinds, division, the other
// operators).
inline bool SameKindInteger(int32_t id, const Number& a, const Number& b, Number& out) {
    if (a.kind != b.kind || (a.kind != KindInt && a.kind != KindUInt)) {
        return false;
    }
    int64_t r = 0;
    switch (id) {
    case kOpAdd:
        r = a.i + b.i;
        break;
    case kOpSubtract:
        r = a.i - b.i;
        break;
    case kOpLess:
        r = a.i < b.i;
        break;
    case kOpLessEqual:
        r = a.i <= b.i;
        break;
    case kOpGreater:
        r = a.i > b.i;
        break;
    case kOpGreaterEqual:
        r = a.i >= b.i;
        break;
    case kOpEqual:
        r = a.i == b.i;
        break;
    case kOpNotEqual:
        r = a.i != b.i;
        break;
    default:
        return false;
    }
    if (id == kOpAdd || id == kOpSubtract) {
        out.kind = a.kind;
        out.i = NormalizeInteger(a.kind, r);
    } else {
        out.kind = KindInt;
        out.i = r;
    }
    out.r = 0;
    return true;
}

// The value of a read of an element whose index is a literal or a plain name; false when the general path
// must read it (which then finds the same).
[[gnu::noinline]] bool ElementLeaf(const TreeNode* nodes, const TreeNode& n, CVariableManager& variables,
                                   Number& out) {
    const TreeNode& in = nodes[n.left];
    Number index;
    if (in.op == TreeNode::kLiteral) {
        index = in.literal;
    } else if (in.op == TreeNode::kRead && in.left < 0) {
        const VariableRecord* r = SiteVariable(*in.site, variables);
        if (!r || !ScriptArithmetic::IsNumeric(r->kind)) {
            return false;
        }
        index.kind = r->kind;
        LoadNumber(r->kind, variables.MemoryBase() + r->storage, index.i, index.r);
    } else {
        return false;
    }
    const VariableRecord* record = SiteVariable(*n.site, variables);
    if (!record || !ScriptArithmetic::IsNumeric(record->kind)) {
        return false;
    }
    const int32_t i = IsIntegerKind(index.kind)
                          ? static_cast<int32_t>(index.i)
                          : static_cast<int32_t>(ScriptArithmetic::Convert(index, KindInt).i);
    const int64_t offset = CVariableManager::ElementOffset(*record, i);
    if (offset < 0) {
        return false;
    }
    out.kind = record->kind;
    LoadNumber(record->kind, variables.MemoryBase() + offset, out.i, out.r);
    return true;
}

// A literal, a read of a plain name whose variable holds a number, or ElementLeaf: the value without a call;
// false when the node is anything else or needs the general path.
[[gnu::always_inline]] inline bool Leaf(const TreeNode* nodes, const TreeNode& n, CVariableManager& variables,
                                        Number& out) {
    if (n.op == TreeNode::kLiteral) {
        out = n.literal;
        return true;
    }
    if (n.op != TreeNode::kRead) {
        return false;
    }
    if (n.left >= 0) {
        return ElementLeaf(nodes, n, variables, out);
    }
    const VariableRecord* record = SiteVariable(*n.site, variables);
    if (!record || !ScriptArithmetic::IsNumeric(record->kind)) {
        return false;
    }
    out.kind = record->kind;
    LoadNumber(record->kind, variables.MemoryBase() + record->storage, out.i, out.r);
    return true;
}

} // namespace

// What one build of a tree follows: the tree, whether a call was made on the way (reads after it must not be
// indexed) and the deepest level reached.
struct CCalcManager::TreeBuild {
    ScriptTree& tree;
    bool afterCall = false;
    int32_t nesting = 0;
};

// What one run of a tree follows: whether anything changed yet, the error, and the depth it started at.
struct CCalcManager::TreeRun {
    bool committed = false;
    int32_t error = kErrorNone;
    const char* cursor = nullptr;
    int32_t base = 0;
};

int32_t CCalcManager::AddTreeNode(TreeBuild& b, const TreeNode& node) {
    if (b.tree.nodes.size() >= kMaxTreeNodes) {
        return -1;
    }
    b.tree.nodes.push_back(node);
    return static_cast<int32_t>(b.tree.nodes.size()) - 1;
}

int32_t CCalcManager::BuildTreeOperand(TreeBuild& b, const CompiledSequence* sub, const char* cursor,
                                       int32_t bound, int32_t levels, const char*& end, int32_t& level) {
    if (!sub || sub->start != cursor || sub->bound != bound) {
        return -1;
    }
    const int32_t node = BuildTree(b, *sub, false, levels, level);
    end = CursorAfter(*sub);
    return node;
}

bool CCalcManager::BuildTreeSite(TreeBuild& b, const CompiledStep& step, int32_t levels, int32_t& index) {
    index = -1;
    if (step.kind != CompiledStep::kVariable) {
        return false;
    }
    if (!step.indexAt) {
        return true;
    }
    // After a call a read must not fail, and an index may leave its variable: only plain names then. An
    // index that calls a function is left to the sequence too.
    if (b.afterCall) {
        return false;
    }
    const char* end = nullptr;
    int32_t level = 0;
    index = BuildTreeOperand(b, step.operand, step.indexAt, 0, levels + 1, end, level);
    return index >= 0 && !b.afterCall && *end == ']' && end + 1 == step.pathEnd;
}

int32_t CCalcManager::BuildTreeCall(TreeBuild& b, const CompiledStep& step, int32_t levels,
                                    const char*& cursor) {
    const UserFunction* f = step.function;
    const char* p = step.at + step.name.size();
    const int32_t count = f ? static_cast<int32_t>(f->parameterTypes.size()) : 0;
    if (!f || *p != '(' || count > kMaxTreeParameters || !ScriptArithmetic::IsNumeric(f->returnKind) ||
        static_cast<int32_t>(step.arguments.size()) < count) {
        return -1;
    }
    for (const std::string& type : f->parameterTypes) {
        if (!IsNumericType(type)) {
            return -1;
        }
    }
    std::vector<int32_t> arguments;
    const char* at = p + 1;
    for (int32_t i = 0; i < count; ++i) {
        const char* end = nullptr;
        int32_t level = 0;
        const int32_t node =
            BuildTreeOperand(b, step.arguments[static_cast<size_t>(i)], at, 0, levels + 1, end, level);
        const bool last = i + 1 == count;
        if (node < 0 || *end != (last ? ')' : ',')) {
            return -1;
        }
        arguments.push_back(node);
        at = end + 1;
    }
    if (count == 0) {
        if (*at != ')') {
            return -1;
        }
        ++at;
    }
    TreeNode call;
    call.op = TreeNode::kCall;
    call.function = f;
    call.first = static_cast<int32_t>(b.tree.arguments.size());
    call.count = count;
    call.cursor = at;
    call.levels = levels;
    b.tree.arguments.insert(b.tree.arguments.end(), arguments.begin(), arguments.end());
    b.afterCall = true;
    cursor = at;
    return AddTreeNode(b, call);
}

int32_t CCalcManager::BuildTreeStore(TreeBuild& b, const CompiledSequence& s, bool prefix, int32_t levels,
                                     const char*& cursor, int32_t& level) {
    const CompiledStep& first = s.steps[0];
    const CompiledStep* site = &first;
    int32_t index = -1;
    if (prefix) {
        // "++name": the operand is one variable, read and stored.
        const CompiledSequence* sub = PrefixOperand(first);
        if (!sub) {
            return -1;
        }
        site = &sub->steps[0];
        if (site->at != sub->start || !BuildTreeSite(b, *site, levels + 1, index) ||
            site->pathEnd != sub->endAt) {
            return -1;
        }
        cursor = CursorAfter(*sub);
    } else {
        if (!BuildTreeSite(b, first, levels, index)) {
            return -1;
        }
        cursor = first.pathEnd;
    }
    const CompiledStep& op = prefix ? first : s.steps[1];
    TreeNode store;
    store.op = TreeNode::kStore;
    store.site = site;
    store.left = index;
    store.id = ScriptOperators::ArithmeticOf(op.row->id);
    if (op.operatorClass == OperatorClass::IncDec) {
        store.store = prefix ? TreeNode::kPrefix : TreeNode::kPostfix;
        level = prefix ? 0 : op.row->precedence;
        if (!prefix) {
            if (op.at != cursor) {
                return -1;
            }
            cursor = op.afterText;
        }
    } else {
        if (op.at != cursor) {
            return -1;
        }
        const char* end = nullptr;
        int32_t rightLevel = 0;
        store.right =
            BuildTreeOperand(b, op.operand, op.afterText, op.row->precedence, levels + 1, end, rightLevel);
        if (store.right < 0) {
            return -1;
        }
        const bool assign = op.operatorClass == OperatorClass::Assign;
        store.store = assign ? TreeNode::kAssign : TreeNode::kCompound;
        store.cursor = end;
        level = assign ? rightLevel : 0;
        cursor = end;
    }
    return AddTreeNode(b, store);
}

int32_t CCalcManager::BuildTree(TreeBuild& b, const CompiledSequence& s, bool outermost, int32_t levels,
                                int32_t& level) {
    if (!EndsPlainly(s) || s.steps.empty() || s.functionsVersion != functionsVersion ||
        levels > kMaxTreeNesting) {
        return -1;
    }
    b.nesting = std::max(b.nesting, levels);
    const char* cursor = s.start;
    level = 0;
    const CompiledStep& first = s.steps[0];
    if (first.at != cursor) {
        return -1;
    }
    const StoreShape shape = StoreShapeOf(s);
    const bool stores = shape == StoreShape::kAfterName;
    const bool prefix = shape == StoreShape::kPrefix;
    int32_t node = -1;
    if (stores || prefix) {
        // One store, the last thing the evaluation does: only at the top.
        if (!outermost) {
            return -1;
        }
        node = BuildTreeStore(b, s, prefix, levels, cursor, level);
        if (node < 0) {
            return -1;
        }
    } else {
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const CompiledStep& step = s.steps[i];
            if (step.at != cursor) {
                return -1;
            }
            TreeNode n;
            if (step.kind == CompiledStep::kValue) {
                // A literal after a value replaces it; such texts are left to the sequence.
                if (i != 0 || !ScriptArithmetic::IsNumeric(step.value.kind) || !step.value.text.empty()) {
                    return -1;
                }
                n.op = TreeNode::kLiteral;
                n.literal.kind = step.value.kind;
                n.literal.i = step.value.intValue;
                n.literal.r = step.value.realValue;
                node = AddTreeNode(b, n);
                level = 0;
                cursor = step.value.cursor;
            } else if (step.kind == CompiledStep::kVariable) {
                if (i != 0 || !BuildTreeSite(b, step, levels, n.left)) {
                    return -1;
                }
                n.op = TreeNode::kRead;
                n.site = &step;
                if (b.afterCall) {
                    b.tree.checks.push_back(&step);
                }
                n.cursor = step.pathEnd;
                node = AddTreeNode(b, n);
                level = 0;
                cursor = step.pathEnd;
            } else if (step.kind == CompiledStep::kFunction) {
                if (i != 0) {
                    return -1;
                }
                node = BuildTreeCall(b, step, levels, cursor);
                level = 0;
            } else if (step.kind == CompiledStep::kOperator) {
                const char* end = nullptr;
                n.id = step.row->id;
                if (step.operatorClass == OperatorClass::Binary && i > 0) {
                    int32_t rightLevel = 0;
                    n.op = TreeNode::kBinary;
                    n.left = node;
                    n.right = BuildTreeOperand(b, step.operand, step.afterText, step.row->precedence,
                                               levels + 1, end, rightLevel);
                    if (n.right < 0) {
                        return -1;
                    }
                    n.cursor = end;
                    node = AddTreeNode(b, n);
                    level = 0;
                    cursor = end;
                } else if (step.operatorClass == OperatorClass::Unary && i == 0) {
                    int32_t operandLevel = 0;
                    const int32_t operand = BuildTreeOperand(
                        b, step.operand, step.afterText, step.row->precedence, levels + 1, end, operandLevel);
                    if (operand < 0) {
                        return -1;
                    }
                    // Unary "+" leaves the value as it is, its level too.
                    level = n.id == kOpUnaryPlus ? operandLevel : 0;
                    if (n.id == kOpUnaryPlus) {
                        node = operand;
                    } else {
                        n.op = TreeNode::kUnary;
                        n.left = operand;
                        node = AddTreeNode(b, n);
                    }
                    cursor = end;
                } else if (step.operatorClass == OperatorClass::Paren && i == 0) {
                    node = BuildTreeOperand(b, step.operand, step.afterText, 0, levels + 1, end, level);
                    if (node < 0 || *end != ')') {
                        return -1;
                    }
                    cursor = end + 1;
                } else {
                    return -1;
                }
            } else {
                return -1;
            }
            if (node < 0) {
                return -1;
            }
        }
    }
    if (cursor != s.endAt) {
        return -1;
    }
    if (s.end == CompiledSequence::kPutBack) {
        level = s.endLevel;
    }
    return node;
}

bool CCalcManager::TreeFail(TreeRun& run, int32_t code, const char* cursor) {
    run.error = code;
    run.cursor = cursor;
    return false;
}

bool CCalcManager::RunTreeCall(const ScriptTree& t, const TreeNode& node, Number& out, TreeRun& run) {
    const UserFunction& f = *node.function;
    if (callDepth >= kMaxCallDepth || StackGuard::Frame() < StackGuard::Floor()) {
        return run.committed ? TreeFail(run, kErrorMaximumLoop, nullptr) : false;
    }
    // Every argument is evaluated in the caller's scope before the first parameter is registered.
    Number arguments[kMaxTreeParameters];
    for (int32_t i = 0; i < node.count; ++i) {
        const int32_t a = t.arguments[static_cast<size_t>(node.first + i)];
        if (!Leaf(t.nodes.data(), t.nodes[static_cast<size_t>(a)], *variables, arguments[i]) &&
            !RunTreeNode(t, a, arguments[i], run)) {
            return false;
        }
    }
    run.committed = true;
    const int32_t outerLevel = variables->ScopeLevel();
    for (int32_t i = 0; i < node.count; ++i) {
        const size_t before = variables->VariableCount();
        if (!RegisterParameter(f, static_cast<size_t>(i), outerLevel + 1)) {
            // Parameters registered before the failure are dropped again.
            variables->EnterScope();
            variables->LeaveScope();
            return TreeFail(run, kErrorCannotRegisterVariable, nullptr);
        }
        const VariableRecord* record =
            variables->VariableCount() == before + 1
                ? &variables->VariableAt(before)
                : variables->FindVariable(f.parameterNames[static_cast<size_t>(i)], -1);
        if (record && record->kind != KindNone) {
            const Number& a = arguments[i];
            variables->StoreKindAt(*record, CVariableManager::ElementOffset(*record, 0), a.kind, a.i, a.r);
        }
    }
    // The function's statements run at the depth the sequence would have reached at the call.
    const int32_t saved = depth;
    depth = run.base + node.levels;
    ScriptValue returned = RunFunctionBody(f, node.cursor, compiledPaths ? &f.bodyFirst : nullptr);
    depth = saved;
    if (returned.error) {
        return TreeFail(run, returned.error, returned.cursor);
    }
    out = ScriptArithmetic::NumberOf(returned);
    return true;
}

bool CCalcManager::RunTreeIndex(const ScriptTree& t, const TreeNode& node, int32_t& index, TreeRun& run) {
    if (node.left < 0) {
        return true;
    }
    Number i;
    if (!RunTreeNode(t, node.left, i, run)) {
        return false;
    }
    // The element index as the sequence reads it: the number converted to an int.
    index = static_cast<int32_t>(ScriptArithmetic::Convert(i, KindInt).i);
    return true;
}

bool CCalcManager::RunTreeStore(const ScriptTree& t, const TreeNode& node, Number& out, TreeRun& run) {
    int32_t index = 0;
    if (!RunTreeIndex(t, node, index, run)) {
        return false;
    }
    // The element is read before the value is evaluated (a compound store computes with what it held then),
    // and found again for the store, since a call in the value may have moved the registry on.
    VariableRecord* record = SiteVariable(*node.site, *variables);
    int64_t offset = record && ScriptArithmetic::IsNumeric(record->kind)
                         ? CVariableManager::ElementOffset(*record, index)
                         : -1;
    if (offset < 0) {
        return false;
    }
    Number current;
    if (node.store != TreeNode::kAssign) {
        LoadNumber(record->kind, variables->MemoryBase() + offset, current.i, current.r);
        current.kind = record->kind;
    }
    Number right;
    if (node.right >= 0) {
        const bool before = run.committed;
        if (!Leaf(t.nodes.data(), t.nodes[static_cast<size_t>(node.right)], *variables, right) &&
            !RunTreeNode(t, node.right, right, run)) {
            return false;
        }
        if (before != run.committed) {
            // A call ran: the registry has moved on, and the name is found again.
            record = SiteVariable(*node.site, *variables);
            offset = record && ScriptArithmetic::IsNumeric(record->kind)
                         ? CVariableManager::ElementOffset(*record, index)
                         : -1;
            if (offset < 0) {
                // Only a name the caller's variables no longer answer for comes here.
                return TreeFail(run, kErrorUnknownVariable, nullptr);
            }
        }
    }
    Number stored = right;
    if (node.store == TreeNode::kCompound) {
        if (!ScriptArithmetic::Arithmetic(node.id, current, right, stored)) {
            return run.committed ? TreeFail(run, kErrorDivideByZero, nullptr) : false;
        }
    } else if (node.store != TreeNode::kAssign) {
        if (current.kind == KindInt || current.kind == KindUInt) {
            // "++" or "--" on a 32-bit integer stays in its kind and wraps.
            stored.kind = current.kind;
            stored.i = NormalizeInteger(current.kind, node.id == kOpAdd ? current.i + 1 : current.i - 1);
            stored.r = 0;
        } else {
            ScriptArithmetic::Arithmetic(node.id, current, ScriptArithmetic::Integer(KindChar, 1), stored);
        }
    }
    if (!variables->StoreKindAt(*record, offset, stored.kind, stored.i, stored.r)) {
        return run.committed ? TreeFail(run, kErrorUnknownVariable, nullptr) : false;
    }
    // A postfix "++" or "--" gives the value before.
    out = node.store == TreeNode::kPostfix ? current : stored;
    return true;
}

bool CCalcManager::RunTreeNode(const ScriptTree& t, int32_t k, Number& out, TreeRun& run) {
    const TreeNode& node = t.nodes[static_cast<size_t>(k)];
    switch (node.op) {
    case TreeNode::kLiteral:
        out = node.literal;
        return true;
    case TreeNode::kRead: {
        int32_t index = 0;
        if (!RunTreeIndex(t, node, index, run)) {
            return false;
        }
        const VariableRecord* record = SiteVariable(*node.site, *variables);
        if (!record || !ScriptArithmetic::IsNumeric(record->kind)) {
            // Reads after a call are of plain names, which a script function's own variables never hide
            // once it has returned.
            return run.committed
                       ? TreeFail(run, record ? kErrorIllegalConversion : kErrorUnknownVariable, nullptr)
                       : false;
        }
        const int64_t offset = CVariableManager::ElementOffset(*record, index);
        if (offset < 0) {
            // Indexed reads come before any call.
            return false;
        }
        out.kind = record->kind;
        LoadNumber(record->kind, variables->MemoryBase() + offset, out.i, out.r);
        return true;
    }
    case TreeNode::kBinary: {
        Number left;
        Number right;
        const TreeNode* nodes = t.nodes.data();
        if (!Leaf(nodes, nodes[node.left], *variables, left) && !RunTreeNode(t, node.left, left, run)) {
            return false;
        }
        if (!Leaf(nodes, nodes[node.right], *variables, right) && !RunTreeNode(t, node.right, right, run)) {
            return false;
        }
        if (SameKindInteger(node.id, left, right, out)) {
            return true;
        }
        if (!ScriptArithmetic::BinaryOperation(node.id, left, right, out)) {
            return run.committed ? TreeFail(run, kErrorDivideByZero, nullptr) : false;
        }
        return true;
    }
    case TreeNode::kUnary: {
        Number operand;
        if (!RunTreeNode(t, node.left, operand, run)) {
            return false;
        }
        out = ScriptArithmetic::Unary(node.id, operand);
        return true;
    }
    case TreeNode::kCall:
        return RunTreeCall(t, node, out, run);
    case TreeNode::kStore:
        return RunTreeStore(t, node, out, run);
    }
    return false;
}

const ScriptTree* CCalcManager::TreeOf(const CompiledSequence& s) {
    if (!s.treeKnown) {
        // An evaluation that runs once is not worth its tree.
        if (s.treeAsked++ == 0) {
            return nullptr;
        }
        s.treeKnown = true;
        auto tree = std::make_unique<ScriptTree>();
        tree->nodes.reserve(s.steps.size() * 2 + 2);
        TreeBuild b{*tree};
        int32_t level = 0;
        tree->root = BuildTree(b, s, true, 1, level);
        if (tree->root >= 0) {
            tree->nesting = b.nesting;
            tree->cursor = CursorAfter(s);
            tree->level = level;
            s.tree = std::move(tree);
        }
    }
    return s.tree.get();
}

bool CCalcManager::RunTreeNumber(const CompiledSequence& s, TreeResult& result) {
    if (!direct || !variables || !flow) {
        return false;
    }
    const ScriptTree* t = TreeOf(s);
    // Every level the sequence would enter before a call must pass the nesting limit and the stack guard.
    if (!t || depth + t->nesting >= kMaxDepth) {
        return false;
    }
    if (depth == 0) {
        exprStart = s.start;
        stackFloor = StackGuard::Floor();
    }
    if (StackGuard::Frame() < stackFloor + static_cast<uintptr_t>(t->nesting) * kTreeFrameAllowance) {
        return false;
    }
    ++s.tree->runs;
    for (const CompiledStep* site : t->checks) {
        const VariableRecord* record = SiteVariable(*site, *variables);
        if (!record || !ScriptArithmetic::IsNumeric(record->kind)) {
            return TreeGaveWay(s);
        }
    }
    TreeRun run;
    run.base = depth;
    if (!RunTreeNode(*t, t->root, result.number, run)) {
        if (!run.committed) {
            return TreeGaveWay(s);
        }
        ++treeRuns;
        // Errors the tree reports itself happen in the kept text: the statement reports them where it begins.
        result.error = run.error;
        result.cursor = run.cursor ? run.cursor : t->cursor;
        return true;
    }
    ++treeRuns;
    result.error = kErrorNone;
    result.cursor = t->cursor;
    result.level = t->level;
    return true;
}

bool CCalcManager::TreeGaveWay(const CompiledSequence& s) {
    // A tree that mostly gives way only adds to the sequence's work: it is dropped for good.
    ScriptTree& t = *s.tree;
    if (++t.gaveWay >= 4 && t.gaveWay * 2 > t.runs) {
        s.tree.reset();
    }
    return false;
}

bool CCalcManager::RunOutermost(const CompiledSequence& s, FastValue& v) {
    TreeResult r;
    if (!RunFastForm(s, r)) {
        return false;
    }
    if (r.error) {
        v = FastValue::Error(r.error, r.cursor);
        return true;
    }
    v.kind = r.number.kind;
    v.level = r.level;
    v.intValue = r.number.i;
    v.realValue = r.number.r;
    v.cursor = r.cursor;
    return true;
}

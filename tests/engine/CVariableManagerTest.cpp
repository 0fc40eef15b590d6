/*
 * Tests CVariableManager's type table (typedefs, base types and packed structs) and its variables,
 * which live in one growable byte memory with scopes, frames and a separate string table. Variable
 * addresses are offsets from MemoryBase, so the tests read values back with memcpy at AddressOf
 * offsets, and pointer variables hold such offsets, with -1 as null. Sizes and registrations
 * follow every change of typedefs and structs, and RegisterVariable refuses anything over the
 * memory limit or a duplicate name in one scope. Writes return the number of bytes stored, or 0
 * when refused.
 */
#include "engine/CVariableManager.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(CVariableManager, InitialTypedefTableHas24Entries) {
    CVariableManager vm;
    EXPECT_EQ(vm.TypedefCount(), 24u);
    std::string target = "x";
    // "string*" is a built-in entry whose target is empty, so target is overwritten with "";
    // "void" is not an entry at all.
    EXPECT_TRUE(vm.TypedefTarget("string*", target));
    EXPECT_EQ(target, "");
    EXPECT_FALSE(vm.TypedefTarget("void", target));
}

TEST(CVariableManager, TypedefChainsPointAtABaseName) {
    CVariableManager vm;
    // A typedef of a typedef stores the resolved base name, so B2 maps straight to "unsigned char"
    // and not to BYTE.
    EXPECT_EQ(vm.AddTypedef("BYTE", "unsigned char"), 1);
    EXPECT_EQ(vm.AddTypedef("B2", "BYTE"), 1);
    std::string target;
    ASSERT_TRUE(vm.TypedefTarget("B2", target));
    EXPECT_EQ(target, "unsigned char");
    // Redefining an existing name is refused, as is PPI, which would be a pointer to a pointer
    // like int**, and a typedef naming a struct.
    EXPECT_EQ(vm.AddTypedef("BYTE", "int"), 0);
    EXPECT_EQ(vm.AddTypedef("PI", "int*"), 1);
    EXPECT_EQ(vm.AddTypedef("PPI", "PI*"), 0);
    vm.RegisterStruct("S");
    vm.AddStructMember("S", "int", "a", 0);
    EXPECT_EQ(vm.AddTypedef("T", "S"), 0);
    ASSERT_EQ(vm.RegisterVariable("B2", "x", 0, 0, -1), 1);
    // A variable declared through a typedef records the resolved base type name.
    EXPECT_EQ(vm.VariableAt(0).typeName, "unsigned char");
}

TEST(CVariableManager, BaseTypeSizes) {
    CVariableManager vm;
    int32_t number = 0;
    // BaseTypeSize returns the byte size and writes a type number through its pointer; a pointer
    // type such as double* is 8 bytes.
    EXPECT_EQ(vm.BaseTypeSize("unsigned short", &number), 2);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(vm.BaseTypeSize("double*", &number), 8);
    EXPECT_EQ(number, 14);
    EXPECT_EQ(vm.BaseTypeSize("void", &number), 0);
    EXPECT_EQ(vm.BaseTypeSize("void*"), 0);
    EXPECT_EQ(vm.BaseTypeSize("string"), 8);
    // Two pointer levels have no size (-1), while void and void* give 0.
    EXPECT_EQ(vm.BaseTypeSize("int**"), -1);
    EXPECT_EQ(vm.TypeSize(""), -1);
    EXPECT_EQ(vm.TypeSize("nothing"), -1);
}

TEST(CVariableManager, StructsArePackedInDeclarationOrder) {
    CVariableManager vm;
    // A second S and a struct named like a base type are both refused.
    ASSERT_EQ(vm.RegisterStruct("S"), 1);
    EXPECT_EQ(vm.RegisterStruct("S"), 0);
    EXPECT_EQ(vm.RegisterStruct("int"), 0);
    ASSERT_EQ(vm.AddStructMember("S", "char", "c", 0), 1);
    ASSERT_EQ(vm.AddStructMember("S", "int", "i", 0), 1);
    // The last argument is an element count with 0 meaning one element, so c takes 0..0, i takes
    // 1..4 and the two shorts take 5..8: a size of 9 with no padding.
    ASSERT_EQ(vm.AddStructMember("S", "short", "s", 2), 1);
    EXPECT_EQ(vm.StructSize("S"), 9);
    EXPECT_EQ(vm.StructSize("S*"), 8);
    EXPECT_EQ(vm.TypeSize("S"), 9);
    EXPECT_EQ(vm.MemberOffset("S", "c"), 0);
    EXPECT_EQ(vm.MemberOffset("S", "i"), 1);
    EXPECT_EQ(vm.MemberOffset("S", "s"), 5);
    EXPECT_EQ(vm.MemberOffset("S", "zz"), -1);
    EXPECT_EQ(vm.MemberType("S", "s"), "short");
    EXPECT_EQ(vm.MemberIndex("S", "s"), 2);
    // A member of the struct's own type would have no finite size and is refused, while a pointer
    // to it is 8 bytes and allowed.
    EXPECT_EQ(vm.AddStructMember("S", "S", "self", 0), 0);
    EXPECT_EQ(vm.AddStructMember("S", "S*", "next", 0), 1);
    EXPECT_EQ(vm.AddStructMember("S", "void", "v", 0), 0);
    EXPECT_EQ(vm.AddStructMember("Nope", "int", "a", 0), 0);
}

// Every change of the types is seen by the sizes asked for next, each name asked for before and after it.
TEST(CVariableManager, SizesFollowEveryChangeOfTheTypes) {
    CVariableManager vm;
    // Every size check is redone after each change, so a cached size that is not dropped would
    // show up as a stale value.
    auto sizes = [&vm] {
        int32_t number = 0;
        const int64_t base = vm.BaseTypeSize("T", &number);
        return std::vector<int64_t>{base,
                                    number,
                                    vm.TypeSize("T"),
                                    vm.TypeSize("T*"),
                                    vm.TypeSize("S"),
                                    vm.TypeSize("S*"),
                                    vm.LeafTypeSize("S*")};
    };
    EXPECT_EQ(sizes(), (std::vector<int64_t>{-1, 0, -1, -1, -1, -1, -1}));
    ASSERT_EQ(vm.AddTypedef("T", "unsigned short"), 1);
    EXPECT_EQ(sizes(), (std::vector<int64_t>{2, 4, 2, 8, -1, -1, -1}));
    ASSERT_EQ(vm.RegisterStruct("S"), 1);
    // An empty struct has size 0, and its pointer also reports 0 until the struct has a member.
    EXPECT_EQ(sizes(), (std::vector<int64_t>{2, 4, 2, 8, 0, 0, -1}));
    ASSERT_EQ(vm.AddStructMember("S", "int", "a", 0), 1);
    EXPECT_EQ(sizes(), (std::vector<int64_t>{2, 4, 2, 8, 4, 8, 8}));
    // With three T elements of 2 bytes each after the 4-byte int, the size becomes 4 + 6 = 10.
    ASSERT_EQ(vm.AddStructMember("S", "T", "b", 3), 1);
    EXPECT_EQ(vm.TypeSize("S"), 10);
    vm.ClearStructs();
    // ClearStructs drops S but keeps the typedef T; ResetTypes drops T as well.
    EXPECT_EQ(sizes(), (std::vector<int64_t>{2, 4, 2, 8, -1, -1, -1}));
    vm.ResetTypes();
    EXPECT_EQ(sizes(), (std::vector<int64_t>{-1, 0, -1, -1, -1, -1, -1}));
}

TEST(CVariableManager, StructNestingIsBounded) {
    CVariableManager vm;
    vm.RegisterStruct("S0");
    vm.AddStructMember("S0", "string", "s", 0);
    int level = 1;
    // Each S(level) holds one S(level - 1), and the loop stops when AddStructMember refuses the
    // next level.
    for (; level < 200; ++level) {
        std::string name = "S" + std::to_string(level);
        vm.RegisterStruct(name);
        if (!vm.AddStructMember(name, "S" + std::to_string(level - 1), "m", 0)) {
            break;
        }
    }
    EXPECT_EQ(level, CVariableManager::kMaxStructNesting);
    // The deepest accepted struct can still be instantiated, and since each level holds one member
    // down to S0's one string, exactly one string is created.
    EXPECT_EQ(vm.RegisterVariable("S" + std::to_string(level - 1), "deep", 0, 0, -1), 1);
    EXPECT_EQ(vm.StringCount(), 1u);
}

TEST(CVariableManager, PathsResolveWithinBounds) {
    CVariableManager vm;
    // a holds ints 0..2 at offsets 0, 4 and 8, and x follows at 12.
    ASSERT_EQ(vm.RegisterVariable("int", "a", 3, 0, -1), 1);
    ASSERT_EQ(vm.RegisterVariable("int", "x", 0, 0, -1), 1);
    EXPECT_EQ(vm.GetVariableType("a[0]"), "int");
    EXPECT_EQ(vm.GetVariableType("a[2]"), "int");
    EXPECT_EQ(vm.GetVariableType("a[3]"), "");
    // A scalar accepts index 0 only, while negative indices, a second index and indices past the
    // count all give an empty type.
    EXPECT_EQ(vm.GetVariableType("x[0]"), "int");
    EXPECT_EQ(vm.GetVariableType("x[1]"), "");
    EXPECT_EQ(vm.GetVariableType("a[-1]"), "");
    EXPECT_EQ(vm.GetVariableType("a[1][2]"), "");
    // Spaces inside the brackets are accepted.
    EXPECT_EQ(vm.GetVariableType("a [ 1 ]"), "int");
    EXPECT_EQ(vm.AddressOf("a[2]"), 8);
    EXPECT_EQ(vm.AddressOf("x"), 12);
}

TEST(CVariableManager, SplitPath) {
    std::vector<std::string> names;
    std::vector<int64_t> indices;
    // names and indices run in parallel, and a name without brackets gets index 0.
    ASSERT_EQ(CVariableManager::SplitPath("s[2].m[1].n", names, indices), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"s", "m", "n"}));
    EXPECT_EQ(indices, (std::vector<int64_t>{2, 1, 0}));
    // A non-numeric index or an unclosed bracket makes SplitPath return 0.
    EXPECT_EQ(CVariableManager::SplitPath("a[x]", names, indices), 0);
    EXPECT_EQ(CVariableManager::SplitPath("a[", names, indices), 0);
    // A trail byte that looks like "[" stays part of the double-byte character.
    ASSERT_EQ(CVariableManager::SplitPath("\x83\x5B", names, indices), 1);
    // The pair is taken as one name rather than as an unclosed bracket.
    EXPECT_EQ(names.size(), 1u);
}

TEST(CVariableManager, SetNumberConvertsByTheVariablesType) {
    CVariableManager vm;
    // With no padding the layout is c at 0, us at 1..2, i at 3..6 and f at 7; SetNumber returns
    // the bytes written.
    vm.RegisterVariable("char", "c", 0, 0, -1);
    vm.RegisterVariable("unsigned short", "us", 0, 0, -1);
    vm.RegisterVariable("int", "i", 0, 0, -1);
    vm.RegisterVariable("float", "f", 0, 0, -1);
    // 300 wraps to 300 - 256 = 44 in the signed char.
    EXPECT_EQ(vm.SetNumber("c", 300), 1);
    EXPECT_EQ(static_cast<int8_t>(vm.MemoryBase()[0]), 44);
    // -1 stored as unsigned short reads back as 65535.
    EXPECT_EQ(vm.SetNumber("us", -1), 2);
    uint16_t us;
    std::memcpy(&us, vm.MemoryBase() + 1, 2);
    EXPECT_EQ(us, 65535);
    // 3.9 is truncated to 3, and 1e30, out of int range, is stored as INT32_MIN.
    EXPECT_EQ(vm.SetNumber("i", 3.9), 4);
    int32_t i;
    std::memcpy(&i, vm.MemoryBase() + 3, 4);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(vm.SetNumber("i", 1e30), 4);
    std::memcpy(&i, vm.MemoryBase() + 3, 4);
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_EQ(vm.SetNumber("f", 0.5), 4);
    EXPECT_EQ(vm.SetNumber("nothing", 1), 0);
}

TEST(CVariableManager, ReadOnlyVariablesNeedTheWriteOverride) {
    CVariableManager vm;
    // The fourth argument 1 marks the variable read-only, so number and string writes return 0
    // until the override is on.
    vm.RegisterVariable("int", "n", 0, 1, -1);
    vm.RegisterVariable("string", "s", 0, 1, -1);
    EXPECT_EQ(vm.SetNumber("n", 5), 0);
    EXPECT_EQ(vm.SetString("s", "x"), 0);
    vm.SetWriteOverride(1);
    EXPECT_EQ(vm.SetNumber("n", 5), 4);
    EXPECT_EQ(vm.SetString("s", "x"), 1);
    // Reading needs no override, and the value written under it stays.
    vm.SetWriteOverride(0);
    std::string text;
    ASSERT_TRUE(vm.ReadString("s", text));
    EXPECT_EQ(text, "x");
}

TEST(CVariableManager, PointersStartNullAndStoringThroughNullWritesNothing) {
    CVariableManager vm;
    // A new pointer starts at offset -1, and writing through it stores nothing.
    vm.RegisterVariable("int*", "p", 0, 0, -1);
    int64_t offset = 0;
    std::memcpy(&offset, vm.MemoryBase(), 8);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(vm.SetNumberThroughPointer("p", 5), 0);
    vm.RegisterVariable("int", "x", 0, 0, -1);
    // x sits at 8 after the 8-byte pointer, so p = 8 aims at x and the write through it stores 4
    // bytes.
    EXPECT_EQ(vm.SetNumber("p", 8), 8);
    EXPECT_EQ(vm.SetNumberThroughPointer("p", 7), 4);
    int32_t x;
    std::memcpy(&x, vm.MemoryBase() + 8, 4);
    EXPECT_EQ(x, 7);
    // A pointer past the used memory writes nothing.
    EXPECT_EQ(vm.SetNumber("p", 10), 8);
    EXPECT_EQ(vm.SetNumberThroughPointer("p", 7), 0);
}

TEST(CVariableManager, GrowingMemoryKeepsValuesAndOffsets) {
    CVariableManager vm;
    ASSERT_EQ(vm.RegisterVariable("int", "first", 0, 0, -1), 1);
    vm.SetNumber("first", 1234);
    ASSERT_EQ(vm.RegisterVariable("int*", "p", 0, 0, -1), 1);
    // p holds the offset of first, not a machine address.
    vm.SetNumber("p", static_cast<double>(vm.AddressOf("first")));
    int64_t capacity = vm.MemoryCapacity();
    EXPECT_EQ(capacity, 1024);
    const uint8_t* before = vm.MemoryBase();
    // 1000 doubles need 8000 bytes, more than the 1024 capacity, so the memory is moved.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(vm.RegisterVariable("double", "v" + std::to_string(i), 0, 0, -1), 1);
        vm.SetNumber("v" + std::to_string(i), i);
    }
    EXPECT_GT(vm.MemoryCapacity(), capacity);
    EXPECT_NE(vm.MemoryBase(), before);
    // Because p holds an offset, it still reaches first after the move.
    EXPECT_EQ(vm.SetNumberThroughPointer("p", 99), 4);
    int32_t first;
    std::memcpy(&first, vm.MemoryBase() + vm.AddressOf("first"), 4);
    EXPECT_EQ(first, 99);
    double last;
    std::memcpy(&last, vm.MemoryBase() + vm.AddressOf("v999"), 8);
    EXPECT_EQ(last, 999);
}

TEST(CVariableManager, MemoryLimitRefusesRegistrationAndKeepsTheRest) {
    CVariableManager vm;
    vm.SetMemoryLimit(4096);
    ASSERT_EQ(vm.RegisterVariable("int", "a", 0, 0, -1), 1);
    vm.SetNumber("a", 5);
    // 5000 chars exceed the 4096 limit, and 2^61 doubles would need 2^64 bytes, beyond 64 bits;
    // both are refused, leaving one variable, 4 bytes used and a's value.
    EXPECT_EQ(vm.RegisterVariable("char", "big", 5000, 0, -1), 0);
    EXPECT_EQ(vm.RegisterVariable("double", "huge", 1LL << 61, 0, -1), 0);
    EXPECT_EQ(vm.VariableCount(), 1u);
    EXPECT_EQ(vm.MemoryUsed(), 4);
    int32_t a;
    std::memcpy(&a, vm.MemoryBase(), 4);
    EXPECT_EQ(a, 5);
}

TEST(CVariableManager, ScopesShadowAndDeleteInStackOrder) {
    CVariableManager vm;
    ASSERT_EQ(vm.RegisterVariable("int", "x", 0, 0, -1), 1);
    // A second x in the same scope is refused, while the inner scope may shadow it.
    EXPECT_EQ(vm.RegisterVariable("int", "x", 0, 0, -1), 0);
    vm.EnterScope();
    ASSERT_EQ(vm.RegisterVariable("int", "x", 0, 0, -1), 1);
    vm.RegisterVariable("string", "s1", 0, 0, -1);
    vm.RegisterVariable("string", "s2", 2, 0, -1);
    EXPECT_EQ(vm.FindVariable("x", -1)->scope, 1);
    // s1 is one string and s2 an array of two, so 3 strings.
    EXPECT_EQ(vm.StringCount(), 3u);
    // Leaving the scope frees its strings and memory, so only the outer x's 4 bytes remain and
    // lookups find x in scope 0 again.
    vm.LeaveScope();
    EXPECT_EQ(vm.StringCount(), 0u);
    EXPECT_EQ(vm.FindVariable("x", -1)->scope, 0);
    EXPECT_EQ(vm.MemoryUsed(), 4);
}

TEST(CVariableManager, FramesHideTheCallersBlockVariables) {
    CVariableManager vm;
    vm.RegisterVariable("int", "global", 0, 0, -1);
    vm.EnterScope();
    vm.RegisterVariable("int", "block", 0, 0, -1);
    vm.EnterScope();
    // The frame hides the caller's block variables but not scope-0 globals; with 1 instead of -1,
    // the lookup still finds block inside the frame.
    vm.PushFrame();
    EXPECT_EQ(vm.FindVariable("block", -1), nullptr);
    EXPECT_NE(vm.FindVariable("global", -1), nullptr);
    EXPECT_NE(vm.FindVariable("block", 1), nullptr);
    vm.PopFrame();
    vm.LeaveScope();
    EXPECT_NE(vm.FindVariable("block", -1), nullptr);
    vm.LeaveScope();
}

TEST(CVariableManager, StringIdsAndStringsThroughPointers) {
    CVariableManager vm;
    vm.RegisterVariable("string", "s", 0, 0, -1);
    vm.RegisterVariable("string*", "p", 0, 0, -1);
    // A null string pointer refuses the write; once it holds s's offset, the text goes to string
    // id 0.
    EXPECT_EQ(vm.SetStringThroughPointer("p", "x"), 0);
    vm.SetNumber("p", static_cast<double>(vm.AddressOf("s")));
    EXPECT_EQ(vm.SetStringThroughPointer("p", "hello"), 1);
    std::string text;
    ASSERT_TRUE(vm.GetString(0, text));
    EXPECT_EQ(text, "hello");
    // Only id 0 exists, so id 1 cannot be read and id 5 cannot be set.
    EXPECT_FALSE(vm.GetString(1, text));
    EXPECT_EQ(vm.SetStringById(5, "x"), 0);
    char buffer[8];
    EXPECT_EQ(vm.ReadVariable("s", buffer, 8), 0);
}

TEST(CVariableManager, ClearVariablesKeepsTypesAndStrings) {
    CVariableManager vm;
    vm.AddTypedef("BYTE", "unsigned char");
    vm.RegisterStruct("S");
    vm.AddStructMember("S", "int", "a", 0);
    vm.RegisterVariable("string", "s", 0, 0, -1);
    // ClearVariables empties the variables and memory but keeps typedefs, structs and the string
    // table, which still counts 1.
    vm.ClearVariables();
    EXPECT_EQ(vm.VariableCount(), 0u);
    EXPECT_EQ(vm.MemoryUsed(), 0);
    EXPECT_EQ(vm.StringCount(), 1u);
    EXPECT_EQ(vm.TypeSize("BYTE"), 1);
    EXPECT_EQ(vm.TypeSize("S"), 4);
    vm.ClearStructs();
    EXPECT_EQ(vm.TypeSize("S"), -1);
}

} // namespace

namespace {

// A ticket filled by one registry, or before its names or types changed, is looked up again: the variable
// gets its own registry's name and type.
TEST(CVariableManager, ARegistrationTicketHoldsOnlyWhileItsRegistryStaysTheSame) {
    // The same ticket is used in both registries and across the reset below.
    CVariableManager::RegistrationTicket ticket;
    CVariableManager a;
    ASSERT_EQ(a.AddTypedef("T", "char"), 1);
    ASSERT_EQ(a.RegisterVariableWith(ticket, "T", "p", 0, 0, -1), 1);
    ASSERT_NE(a.FindVariable("p", -1), nullptr);
    EXPECT_EQ(a.FindVariable("p", -1)->elementSize, 1);
    // Reusing it for p in a is refused because p already exists there.
    EXPECT_EQ(a.RegisterVariableWith(ticket, "T", "p", 0, 0, -1), 0);

    CVariableManager b;
    b.InternName("other");
    ASSERT_EQ(b.AddTypedef("T", "int"), 1);
    // In b, T is int, and p gets 4 bytes, not a's 1; the name b interned first does not become a
    // variable.
    ASSERT_EQ(b.RegisterVariableWith(ticket, "T", "p", 0, 0, -1), 1);
    ASSERT_NE(b.FindVariable("p", -1), nullptr);
    EXPECT_EQ(b.FindVariable("p", -1)->elementSize, 4);
    EXPECT_EQ(b.FindVariable("other", -1), nullptr);

    b.ClearVariables();
    b.InternName("x");
    b.InternName("y");
    b.ResetTypes();
    ASSERT_EQ(b.AddTypedef("T", "short"), 1);
    // After the clear, new interned names and T redefined as short, p is resolved again to 2
    // bytes, and x and y remain names only.
    ASSERT_EQ(b.RegisterVariableWith(ticket, "T", "p", 0, 0, -1), 1);
    ASSERT_NE(b.FindVariable("p", -1), nullptr);
    EXPECT_EQ(b.FindVariable("p", -1)->elementSize, 2);
    EXPECT_EQ(b.FindVariable("x", -1), nullptr);
    EXPECT_EQ(b.FindVariable("y", -1), nullptr);
}

} // namespace

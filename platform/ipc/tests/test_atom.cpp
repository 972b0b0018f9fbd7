// The global atom table and windows found by a property's value.
#include "platform/ipc/atom.h"
#include "platform/ipc/window.h"

#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

using namespace platform;

class Atoms : public ::testing::Test {
protected:
    ScratchFolder dir;
    // Declared after dir because members are initialised in order and this one reads dir's path.
    EnvVar root{"ORVIK_ROOT", dir.Path().c_str()};
};

TEST_F(Atoms, NamesShareOneAtomUntilTheLastDelete)
{
    const ATOM a = GlobalAddAtom("corvane_1.corvane");
    ASSERT_GE(a, 0xC000);
    // This second add also takes a reference, so the atom needs two deletes: both return 0, and a
    // third returns the atom itself as failure.
    EXPECT_EQ(GlobalAddAtom("CORVANE_1.CORVANE"), a) << "names compare without case";
    const ATOM b = GlobalAddAtom("corvane_2.corvane");
    EXPECT_NE(b, a);
    std::string name;
    ASSERT_TRUE(GlobalGetAtomName(a, name));
    EXPECT_EQ(name, "corvane_1.corvane");
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_TRUE(GlobalGetAtomName(a, name)) << "one reference is left";
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_FALSE(GlobalGetAtomName(a, name));
    EXPECT_EQ(GlobalDeleteAtom(a), a) << "no such atom any more";
    EXPECT_EQ(GlobalAddAtom(""), 0);
    // 300 characters exceed the 255 that Windows allows an atom name, so the add yields 0.
    EXPECT_EQ(GlobalAddAtom(std::string(300, 'x')), 0);
}

TEST_F(Atoms, WindowByPropertyValue)
{
    Window one, two;
    ASSERT_TRUE(one.SetProp("CLIENT_IPC", 2));
    ASSERT_TRUE(two.SetProp("CLIENT_IPC", 1));
    // Both windows carry the property, with values 2 and 1; the search without a value gives the
    // first window, while the next one must skip it to match 1.
    EXPECT_EQ(FindWindowByProp("CLIENT_IPC"), one.Handle());
    EXPECT_EQ(FindWindowByPropValue("CLIENT_IPC", 1), two.Handle());
    EXPECT_EQ(FindWindowByPropValue("CLIENT_IPC", 3), nullptr);
}

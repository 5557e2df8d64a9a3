// Going down and up a pie's tree: refused moves, legend order kept, names told apart by identity,
// and long paths.
#include "pie_fixture.h"

namespace {

// Moves through hand-built trees with DescendToChild and AscendToParent, and checks what the pie
// shows after each step: path, window title, current node and legend texts. A test calls Show
// first, which sets the drive's state and builds the first legend, then Down and Up, which find
// their button in the legend of the moment. Message boxes are answered as they open and collected
// in boxes, so a refusal is seen there while the shown state must stay as it was. Nodes are
// compared by pointer, since two directories can have the same path text.
class NavigateTest : public PieFixture {
 protected:
  void SetUp() override {
    PieFixture::SetUp();
    AnswerBoxes(session, boxes);
  }

  // Shows the tree's root as a freshly opened pie window does.
  void Show(PDIRNODE pnode) {
    // The nodes and path are set before CreateLegend, so that the first legend is built over a
    // complete drive state.
    pnodeRoot = pnode;
    adrv[kDrive].pnodeRoot = pnode;
    adrv[kDrive].pnodeCurrent = pnode;
    strcpy(adrv[kDrive].szPath, "D:\\");
    CreateLegend(hwndPie, pnode, kDrive);
  }
  // The legend's button for the child of the shown directory with this name.
  USHORT IdOf(const char* pszName) {
    // A button's place in the list is its id. The first and last are skipped, being the files and
    // the way up. With no match the test fails and 0 is returned, the files' id, which leads
    // nowhere.
    std::vector<std::string> texts = ButtonTexts();
    for (size_t i = 1; i + 1 < texts.size(); i++)
      if (texts[i] == pszName) return (USHORT)i;
    ADD_FAILURE() << pszName << " has no button";
    return 0;
  }
  USHORT IdUp() { return adrv[kDrive].cLegend - 1; }
  void Up() { AscendToParent(hwndPie, kDrive); }
  void Down(const char* pszName) { DescendToChild(hwndPie, kDrive, IdOf(pszName)); }
  std::string Path() { return adrv[kDrive].szPath; }
  std::string Title() {
    // Must hold a path of 4095 characters and its closing zero, because the longest title is
    // compared whole.
    char sz[2 * CCHPATHMAX] = "";
    WinQueryWindowText(hwndFrame, sizeof sz, sz);
    return sz;
  }
  PDIRNODE Shown() { return adrv[kDrive].pnodeCurrent; }

  std::vector<BoxSeen> boxes;
};

// D:\ holds files of 5 units and A (with AA\AAA and AB), a (with aa\aaa) and Leaf (files only).
PDIRNODE CaseTree() {
  // Units include everything below a node: 100 + 50 + 25 of 180 leaves the root 5 for its files.
  // Each child is above 1% of its parent and so gets a button.
  PDIRNODE pnodeRoot = MakeNode(nullptr, 180);
  PDIRNODE pnodeA = AddChild(pnodeRoot, "A", 100);
  PDIRNODE pnodeAA = AddChild(pnodeA, "AA", 60);
  AddChild(pnodeAA, "AAA", 40);
  AddChild(pnodeA, "AB", 20);
  PDIRNODE pnodea = AddChild(pnodeRoot, "a", 50);
  PDIRNODE pnodeaa = AddChild(pnodea, "aa", 30);
  AddChild(pnodeaa, "aaa", 30);
  AddChild(pnodeRoot, "Leaf", 25);
  return pnodeRoot;
}

TEST_F(NavigateTest, FilesAndTheWayUpAtTheRootChangeNothing) {
  Show(CaseTree());
  std::vector<std::string> legend = ButtonTexts();
  // The window handle is kept because a rebuilt legend would have the same texts.
  HWND hwndFirst = adrv[kDrive].ahwndLegend[0];
  for (USHORT id : {(USHORT)0, IdUp()}) {
    SCOPED_TRACE(id);
    if (id == IdUp())
      Up();
    else
      DescendToChild(hwndPie, kDrive, id);
    EXPECT_EQ(Path(), "D:\\");
    EXPECT_EQ(Shown(), pnodeRoot);
    EXPECT_EQ(ButtonTexts(), legend);
    EXPECT_EQ(adrv[kDrive].ahwndLegend[0], hwndFirst) << "the legend was rebuilt";
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NavigateTest, ADirectoryWithoutSubdirectoriesIsRefused) {
  Show(CaseTree());
  std::vector<std::string> legend = ButtonTexts();
  Down("Leaf");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Orbisect");
  EXPECT_TRUE(boxes[0].Says("   No subdirectories to show!"));
  EXPECT_TRUE(boxes[0].fIcon);
  EXPECT_EQ(Path(), "D:\\");
  EXPECT_EQ(Shown(), pnodeRoot);
  EXPECT_EQ(ButtonTexts(), legend);
}

TEST_F(NavigateTest, DownTwoAndBackUpKeepsLegendOrder) {
  Show(CaseTree());
  std::vector<std::string> rootLegend = ButtonTexts();
  EXPECT_EQ(rootLegend, (std::vector<std::string>{"*files*", "A", "a", "Leaf", "CD .."}));
  // Read after Show, when the chain stands in legend order, so the first child is A, the largest.
  PDIRNODE pnodeA = pnodeRoot->pnodeChild;

  Down("A");
  EXPECT_EQ(Path(), "D:\\A\\");
  EXPECT_EQ(Title(), "D:\\A\\");
  EXPECT_EQ(Shown(), pnodeA);
  EXPECT_EQ(ButtonTexts(), (std::vector<std::string>{"*files*", "AA", "AB", "CD .."}));

  Down("AA");
  EXPECT_EQ(Path(), "D:\\A\\AA\\");
  EXPECT_EQ(ButtonTexts(), (std::vector<std::string>{"*files*", "AAA", "CD .."}));

  Up();
  EXPECT_EQ(Path(), "D:\\A\\");
  EXPECT_EQ(Title(), "D:\\A\\");
  EXPECT_EQ(Shown(), pnodeA);
  Up();
  EXPECT_EQ(Path(), "D:\\");
  EXPECT_EQ(Title(), "D:\\");
  EXPECT_EQ(Shown(), pnodeRoot);
  EXPECT_EQ(ButtonTexts(), rootLegend);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NavigateTest, NamesDifferingInCaseAreToldApart) {
  Show(CaseTree());
  PDIRNODE pnodea = pnodeRoot->pnodeChild->pnodeNext;
  ASSERT_STREQ(pnodea->pszName, "a");
  Down("a");
  Down("aa");
  EXPECT_EQ(Path(), "D:\\a\\aa\\");
  Up();
  // A lookup that ignored case could land on A, whose legend would be AA and AB.
  EXPECT_EQ(Shown(), pnodea);
  EXPECT_EQ(ButtonTexts(), (std::vector<std::string>{"*files*", "aa", "CD .."}));
}

TEST_F(NavigateTest, ANameWithABackslashLeadsBackToItsOwnNode) {
  // "x\y" beside x containing y: the way up from D:\x\y\z\ must not land on x's y.
  PDIRNODE pnode = MakeNode(nullptr, 300);
  PDIRNODE pnodeXY = AddChild(pnode, "x\\y", 150);
  AddChild(AddChild(pnodeXY, "z", 100), "w", 100);
  AddChild(pnodeXY, "q", 50);
  PDIRNODE pnodeX = AddChild(pnode, "x", 150);
  PDIRNODE pnodeY = AddChild(pnodeX, "y", 150);
  AddChild(AddChild(pnodeY, "z", 150), "w", 150);
  Show(pnode);

  Down("x\\y");
  Down("z");
  EXPECT_EQ(Path(), "D:\\x\\y\\z\\");
  Up();
  EXPECT_EQ(Shown(), pnodeXY);
  EXPECT_EQ(Path(), "D:\\x\\y\\");
  EXPECT_EQ(ButtonTexts(), (std::vector<std::string>{"*files*", "z", "q", "CD .."}));
  // One step up removes the whole name x\y, not just the part after its last backslash.
  Up();
  EXPECT_EQ(Shown(), pnode);
  EXPECT_EQ(Path(), "D:\\");

  // The same path text again, this time through x and its child y, so only the node pointers tell
  // the two routes apart.
  Down("x");
  Down("y");
  Down("z");
  Up();
  EXPECT_EQ(Shown(), pnodeY);
  Up();
  EXPECT_EQ(Shown(), pnodeX);
}

// Linux paths run to 4095 bytes. D:\ and 15 names of 255 and their backslashes are 3843
// characters; a name of 251 fills the 4095, one of 252 would not fit.
TEST_F(NavigateTest, PathsPast259AndUpTo4095CharactersAreShownAndLongerRefused) {
  std::string s255(255, 'L'), s251(251, 'm'), s252(252, 'n');
  PDIRNODE pnode = MakeNode(nullptr, 30);
  PDIRNODE pnodeDeep = pnode;
  for (int i = 0; i < 15; i++) {
    // A different first letter per level, a to o, makes a path with a wrong or missing level
    // differ.
    s255[0] = (char)('a' + i);
    pnodeDeep = AddChild(pnodeDeep, s255.c_str(), 30);
  }
  // Both long names have a subdirectory, so a refusal can only come from the length. With the
  // backslash, 3843 + 252 is 4095, and 3843 + 253 is 4096.
  AddChild(AddChild(pnodeDeep, s251.c_str(), 10), "in251", 10);
  AddChild(AddChild(pnodeDeep, s252.c_str(), 20), "in252", 20);
  Show(pnode);

  std::string sPath = "D:\\";
  // Ends after pnodeDeep has been shown, when p steps on to that node's first child.
  for (PDIRNODE p = pnode->pnodeChild; p != pnodeDeep->pnodeChild; p = p->pnodeChild) {
    Down(p->pszName);
    sPath += std::string(p->pszName) + "\\";
    ASSERT_EQ(Path(), sPath);
    ASSERT_EQ(Title(), sPath);
  }
  ASSERT_EQ(Path().size(), 3843u);
  EXPECT_TRUE(boxes.empty());

  Down(s252.c_str());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Orbisect");
  EXPECT_TRUE(boxes[0].Says("   Path too long to show!"));
  EXPECT_TRUE(boxes[0].fIcon);
  EXPECT_EQ(Path(), sPath);
  EXPECT_EQ(Shown(), pnodeDeep);

  // The refusal left pnodeDeep's legend in place, so this button can still be found. The box count
  // stays at 1.
  Down(s251.c_str());
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Path().size(), 4095u);
  EXPECT_EQ(Path(), sPath + s251 + "\\");
  EXPECT_EQ(Title(), Path());
  EXPECT_EQ(ButtonTexts(), (std::vector<std::string>{"*files*", "in251", "CD .."}));

  // All the way back up, each step to the node it came from.
  std::vector<PDIRNODE> apnodeUp;
  // Holds the 16 nodes from the root to pnodeDeep. The pie now shows the 251-character directory
  // below them, so the first step up must reach the last entry.
  for (PDIRNODE p = pnode; p != pnodeDeep->pnodeChild; p = p->pnodeChild) apnodeUp.push_back(p);
  for (size_t i = apnodeUp.size(); i-- > 0;) {
    Up();
    ASSERT_EQ(Shown(), apnodeUp[i]) << "step " << i;
  }
  EXPECT_EQ(Path(), "D:\\");
  EXPECT_EQ(Title(), "D:\\");
  EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace

// The desktop's task bar lists the main window only: pies and boxes are the program's own
// windows, reached from it.
#include "main_window_fixture.h"

namespace drives_test {
namespace {

using TaskListTest = MainWindow;

TEST_F(TaskListTest, OnlyTheMainWindowIsListed) {
  AddExampleDrives();
  s.kernel().AddFile(s.kernel().Root(4), "f", 4096);
  Open();
  s.Click(adrv[4].hwndDrive, 4, 4);
  s.RunUntilIdle();
  ASSERT_NE(adrv[4].hwndPieFrame, NULLHANDLE);

  const os2::host::HeadlessHost& host = s.host();
  const auto* main = host.Find(s.NativeOf(hwndFrame));
  const auto* pie = host.Find(s.NativeOf(adrv[4].hwndPieFrame));
  ASSERT_NE(main, nullptr);
  ASSERT_NE(pie, nullptr);
  EXPECT_TRUE(main->spec.taskList);
  EXPECT_FALSE(pie->spec.taskList);
  for (os2::host::NativeId id : host.Windows()) {
    if (id != s.NativeOf(hwndFrame)) {
      EXPECT_FALSE(host.Find(id)->spec.taskList) << id;
    }
  }
}

}  // namespace
}  // namespace drives_test

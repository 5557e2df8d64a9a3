// The module's resource table, where the platform looks resources up by type and id.
#include "ids.h"
#include "resources.h"

extern const MENUDEF menuMain;
extern const DLGDEF dlgAbout;
extern const ICONDEF iconMain;
extern const DLGDEF dlgList;

static const RESOURCEDEF aresModule[] = {
    {RT_MENU, ID_MAIN, &menuMain},
    {RT_POINTER, ID_MAIN, &iconMain},
    {RT_DIALOG, IDD_ABOUT, &dlgAbout},
    {RT_DIALOG, IDD_LIST, &dlgList},
};

extern "C" const RESOURCETABLE resModule = {aresModule, sizeof(aresModule) / sizeof(aresModule[0])};

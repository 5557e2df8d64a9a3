// The module's resource table, where the platform looks resources up by type and id.
#include "ids.h"
#include "resources.h"

extern const MENUDEF menuMain;
extern const DLGDEF dlgAbout;
extern const ICONDEF iconMain;

static const RESOURCEDEF aresModule[] = {
    {RT_MENU, ID_MAIN, &menuMain},
    {RT_POINTER, ID_MAIN, &iconMain},
    {RT_DIALOG, IDD_ABOUT, &dlgAbout},
};

extern "C" const RESOURCETABLE resModule = {aresModule, sizeof(aresModule) / sizeof(aresModule[0])};

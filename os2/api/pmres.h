// Resource structures: the program's module is one table of menu, dialog and icon resources,
// which the platform finds by type and id for the null module handle.
#pragma once
#include "os2types.h"

#define RT_POINTER 1  // icons
#define RT_MENU 4
#define RT_DIALOG 5

// Menu template: a list of items; an item with MIS_SUBMENU carries its own list.
typedef struct _MENUITEMDEF {
  USHORT afStyle;
  USHORT afAttribute;
  USHORT id;
  PCSZ pszText;  // "~" marks the mnemonic letter; null for a separator
  const struct _MENUITEMDEF* aSubItems;
  USHORT cSubItems;
} MENUITEMDEF;

typedef struct _MENUDEF {
  const MENUITEMDEF* aItems;
  USHORT cItems;
} MENUDEF;

// Dialog template: item 0 is the dialog frame (its x, y relative to the parent), the others its
// controls. Positions and sizes are in dialog units: x units are a quarter of the default
// font's average character width, y units an eighth of its height.
typedef struct _DLGITEMDEF {
  PCSZ pszClass;  // WC_FRAME, WC_STATIC, WC_BUTTON or a registered class name
  PCSZ pszText;   // for an SS_ICON static: "#id" of the icon resource
  ULONG flStyle;
  SHORT x;
  SHORT y;
  SHORT cx;
  SHORT cy;
  USHORT id;
  ULONG flCreateFlags;  // the frame item's control data (FCF_*); 0 for controls
} DLGITEMDEF;

typedef struct _DLGDEF {
  const DLGITEMDEF* aItems;
  USHORT cItems;
} DLGDEF;

// Icon: cx x cy pixels, each an index 0-15 into the standard 16-colour palette (black, dark
// blue, dark green, dark cyan, dark red, dark magenta, brown, pale grey, dark grey, blue, green,
// cyan, red, magenta, yellow, white), rows from the top; a pixel whose mask byte is 1 is
// transparent.
typedef struct _ICONDEF {
  USHORT cx;
  USHORT cy;
  const BYTE* aPixels;
  const BYTE* aMask;
  SHORT xHotspot;
  SHORT yHotspot;
} ICONDEF;

typedef struct _RESOURCEDEF {
  USHORT usType;
  USHORT idResource;
  const void* pData;  // MENUDEF, DLGDEF or ICONDEF
} RESOURCEDEF;

typedef struct _RESOURCETABLE {
  const RESOURCEDEF* aResources;
  USHORT cResources;
} RESOURCETABLE;

// The program's module, defined by the program (resources/). Start-up registers it for the
// executable; anything else that runs the program's windows registers it the same way.
extern "C" const RESOURCETABLE resModule;

// Makes the table the module that the null module handle names (null: none).
void WinRegisterModuleResources(const RESOURCETABLE* ptable);

// Looks a resource up in the program's module (hmod = null handle) by type and id.
const void* WinQueryResourceDef(HMODULE hmod, USHORT usType, USHORT idResource);

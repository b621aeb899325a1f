// How the list box reaches assistive technology: as a one-column table whose
// cells are its items, made only when a screen reader asks for them.
#pragma once

class QAccessibleInterface;
class TListBox;

// What assistive technology is given for `list`; the application's
// accessibility factory hands it out.
QAccessibleInterface* listBoxAccessible(TListBox* list);

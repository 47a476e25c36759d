// The link settings as program text (code page 936), the two links built from them, and the
// one operation that opens a link: the banner of the main window and the about window use
// these and nothing else.
#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/shell/ShellApi.h"

namespace links {

AnsiString MakerWebAddress();
AnsiString MakerWebHost();
AnsiString AuthorMail();
AnsiString AuthorName();

// The maker's web address, unchanged.
AnsiString WebLink();
// "mailto:" followed at once by the author's mail address, with no other field.
AnsiString MailLink();

}  // namespace links

// Hands a link to the shell with the default verb on behalf of the window whose control was
// clicked. The result is not looked at: a link that cannot be opened changes nothing here,
// and whatever the opener shows belongs to that window.
void OpenLink(HWND owner, const AnsiString& link);

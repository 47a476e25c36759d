/*
 * Converts the UTF-8 link settings to program text anew on each call, and passes a finished link
 * to the shell.
 */
#include "resources/Links.h"

#include "resources/LinkSettings.h"

namespace links {

AnsiString MakerWebAddress() { return AnsiString::FromUtf8(utf8::kMakerWebAddress); }
AnsiString MakerWebHost() { return AnsiString::FromUtf8(utf8::kMakerWebHost); }
AnsiString AuthorMail() { return AnsiString::FromUtf8(utf8::kAuthorMail); }
AnsiString AuthorName() { return AnsiString::FromUtf8(utf8::kAuthorName); }

AnsiString WebLink() { return MakerWebAddress(); }
AnsiString MailLink() { return AnsiString("mailto:") + AuthorMail(); }

}  // namespace links

void OpenLink(HWND owner, const AnsiString& link) {
  // Neither parameters nor a folder go along: the link text alone decides what opens.
  ShellExecuteA(owner, nullptr, link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

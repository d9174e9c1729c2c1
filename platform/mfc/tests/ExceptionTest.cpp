/*
 * Checks the messages, fields and alerts of an MFC-style exception family, against a small string
 * table that the fixture installs for the length of a test. The throw tests catch exceptions by
 * pointer through Caught, inspect them and then dispose of them with Delete. The alert tests queue
 * the expected question on agent_ before making the call that asks it, then compare the mapped
 * button result or the number of questions asked.
 */
#include <gtest/gtest.h>

#include <string>

#include "mfc/AfxMessageBox.h"
#include "mfc/CAddinStringTable.h"
#include "mfc/CArchiveException.h"
#include "mfc/CFileException.h"
#include "mfc/CMemoryException.h"
#include "mfc/COleDispatchException.h"
#include "mfc/COleException.h"
#include "mfc/CUserException.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"

using pf::test::Ask;

namespace {

class MfcExceptions : public ::testing::Test {
 protected:
  MfcExceptions() {
    pf::StringTable table;
    table.set("64000", "OLE error %08x.");
    table.set("64002", "An unknown error occurred.");
    table.set("64003", "Out of memory.");
    table.set("700", "Described by id");
    table.set("Cancel", "Never mind");
    CAddinStringTable::Install(table);
  }
  // Installs an empty table again, so that these entries do not reach tests that run later in the
  // same process.
  ~MfcExceptions() override { CAddinStringTable::Install(pf::StringTable()); }

  // Declared before agent_, so it is constructed first and destroyed last.
  pf::test::TestRuntime runtime_;
  pf::test::ScriptedUserAgent agent_;
};

// Returns null only when fn finishes without throwing. An exception that is not an E* passes
// through and fails the test. The caller has to Delete the result, and should ASSERT_NE it against
// null before using it.
template <class E, class Fn>
E* Caught(Fn fn) {
  try {
    fn();
  } catch (E* e) {
    return e;
  }
  return nullptr;
}

// The buffer starts uninitialised, so this relies on GetErrorMessage terminating it even when it
// returns false.
std::wstring Message(MacMFC::CException& e, bool* has = nullptr) {
  wchar_t buffer[512];
  const bool got = e.GetErrorMessage(buffer, 512);
  if (has != nullptr) *has = got;
  return buffer;
}

TEST_F(MfcExceptions, MessagesOfTheFamily) {
  bool has = false;
  CArchiveException archive(CArchiveException::endOfFile);
  EXPECT_EQ(Message(archive, &has), L"An error occurred while reading serialized data.");
  EXPECT_TRUE(has);
  CMemoryException memory;
  EXPECT_EQ(Message(memory, &has), L"Out of memory.");
  // The "64000" entry is a format string: %08x prints the code 0x80070057 as 80070057.
  COleException ole(static_cast<std::int32_t>(0x80070057));
  EXPECT_EQ(Message(ole, &has), L"OLE error 80070057.");
  CUserException user;
  // Both this and the file exception below give empty text; only the return value tells "has a
  // message, which is empty" from "has none".
  EXPECT_EQ(Message(user, &has), L"");
  EXPECT_TRUE(has);
  CFileException file(2, 13, CString(L"a.txt"));
  EXPECT_EQ(Message(file, &has), L"");
  EXPECT_FALSE(has);
  // Calling through a const reference makes the test stop compiling if GetErrorMessage loses its
  // const.
  const CFileException& constFile = file;
  wchar_t buffer[8];
  EXPECT_FALSE(constFile.GetErrorMessage(buffer, 8));
}

TEST_F(MfcExceptions, ThrowFunctions) {
  auto* a = Caught<CArchiveException>(
      [] { AfxThrowArchiveException(CArchiveException::badSchema, L"f.bin"); });
  ASSERT_NE(a, nullptr);
  // Pins the numeric value of badSchema as well as the hand-over of the cause.
  EXPECT_EQ(a->m_cause, 7);
  EXPECT_EQ(a->m_strFileName, L"f.bin");
  a->Delete();

  auto* f = Caught<CFileException>([] { AfxThrowFileException(5, 13, L"x"); });
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_cause, 5);
  EXPECT_EQ(f->m_lOsError, 13);
  f->Delete();

  auto* d = Caught<COleDispatchException>([] { AfxThrowOleDispatchException(3, L"Bad call", 0); });
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_wCode, 3);
  // This code was not passed in, so it is the default that the throw function supplies.
  EXPECT_EQ(d->m_scError, static_cast<std::int32_t>(0x8000FFFF));
  EXPECT_EQ(d->m_dwHelpContext, 0);
  EXPECT_EQ(Message(*d), L"Bad call");
  d->Delete();

  // The number selects the table entry "700", whose text becomes the description.
  auto* byId = Caught<COleDispatchException>([] { AfxThrowOleDispatchException(4, 700u); });
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(byId->m_strDescription, L"Described by id");
  byId->Delete();

  // Catches by the base type, as general handlers do; the dynamic_cast then proves the real class.
  auto* u = Caught<MacMFC::CException>([] { AfxThrowUserException(); });
  ASSERT_NE(u, nullptr);
  EXPECT_NE(dynamic_cast<CUserException*>(u), nullptr);
  u->Delete();

  auto* o = Caught<COleException>([] { AfxThrowOleException(-5); });
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->m_sc, -5);
  o->Delete();
}

TEST_F(MfcExceptions, MessageBoxSplitsItsTextAndMapsButtons) {
  // The two \r separate the message from the informative text. "Never mind" is the table's text
  // for the key "Cancel", so clicking it must give the Cancel result.
  agent_.expect(Ask::alert().message("Title").informative("Details")).click("Never mind");
  EXPECT_EQ(AfxMessageBox(L"Title\r\rDetails", MessageBoxOKCancel), MessageBoxResultCancel);
  ASSERT_EQ(agent_.asked().size(), 1u);
  const pf::Question& q = agent_.asked()[0];
  EXPECT_EQ(q.style, 0);  // warning
  ASSERT_EQ(q.buttons.size(), 2u);
  EXPECT_EQ(q.buttons[0].title, "OK");  // no entry: the key itself
  EXPECT_EQ(q.buttons[1].title, "Never mind");

  struct Case {
    unsigned type;
    long reply;
    int expected;
  };
  // Replies count buttons from 1000, so 1001 is the second button and means Retry or No depending
  // on the type. An unknown type such as 42 behaves like a plain OK box.
  const Case cases[] = {
      {MessageBoxOK, 1000, MessageBoxResultOK},
      {MessageBoxAbortRetryCancel, 1000, MessageBoxResultAbort},
      {MessageBoxAbortRetryCancel, 1001, MessageBoxResultRetry},
      {MessageBoxAbortRetryCancel, 1002, MessageBoxResultCancel},
      {MessageBoxYesNoCancel, 1001, MessageBoxResultNo},
      {MessageBoxYesNo, 1000, MessageBoxResultYes},
      {MessageBoxRetryCancel, 1000, MessageBoxResultRetry},
      {MessageBoxYesNo, 1002, MessageBoxResultCancel},  // no third button: ended otherwise
      {42, 1000, MessageBoxResultOK},
  };
  for (const Case& c : cases) {
    agent_.expect(Ask::alert().message("Question\r")).reply(c.reply);
    EXPECT_EQ(AfxMessageBox(L"Question\r", c.type), c.expected) << c.type << " " << c.reply;
  }
}

TEST_F(MfcExceptions, ReportErrorShowsTheMessageOrTheGenericOne) {
  agent_.expect(Ask::alert().message("An error occurred while reading serialized data."));
  CArchiveException(CArchiveException::endOfFile).ReportError();

  // This exception has no message of its own, so the "64002" text stands in.
  agent_.expect(Ask::alert().message("An unknown error occurred."));
  CFileException(1).ReportError();

  // A user exception's message has been shown: nothing more.
  CUserException user;
  ReportGenericException(&user);
  agent_.expect(Ask::alert().message("Out of memory."));
  CMemoryException memory;
  ReportGenericException(&memory);
  agent_.verify();
  // The archive, file and memory exceptions asked once each; the user exception added nothing.
  EXPECT_EQ(agent_.asked().size(), 3u);
}

}  // namespace

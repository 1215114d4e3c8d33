// The library in the windows, against a real throwaway server: 文件 →
// 发布到目录库 (progress, 取消, the server's refusals in a message box) and
// the collection window's library entry, which finds what a library search
// finds, beside the folders.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "browser/ui/main_window.h"
#include "catalog/catalog_lines.h"
#include "collection/collection_folders.h"
#include "collection/ui/collection_result_model.h"
#include "collection/ui/collection_window.h"
#include "library/library.h"
#include "library/library_schema.h"
#include "library/pg_server.h"
#include "library/pg_session.h"
#include "library/ui/library_windows.h"
#include "support/temp_dir.h"

namespace {

using tallyscope::testing::PgServer;
using tallyscope::testing::TempDir;
using tallyscope::testing::WriteFile;
using tallyscope::ui::CollectionResultModel;
using tallyscope::ui::CollectionWindow;
using tallyscope::ui::LibraryWindows;
using tallyscope::ui::MainWindow;

constexpr int kTimeoutMs = 120000;

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct Message {
  QString text;
  bool warning = false;
};

class LibraryWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    server_ = PgServer::Get(reason);
    if (server_ == nullptr) GTEST_SKIP() << "no PostgreSQL server: " << reason;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_ / "config"));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir_ / "cache"));
    database_ = server_->CreateDatabase();
    tallyscope::library::Session admin(server_->Connection(database_));
    tallyscope::library::InitLibrary(admin);

    main_ = std::make_unique<MainWindow>();
    main_->SetErrorReporter([](const QString&) {});
    collection_ = std::make_unique<CollectionWindow>(
        [](const QString&, const QByteArray&, const QByteArray&) {});
    library_ = std::make_unique<LibraryWindows>(*main_, *collection_);
    library_->SetConnectionAsker([this](QWidget*, const QString& current) -> std::optional<QString> {
      asked_.push_back(current);
      return answer_;
    });
    library_->SetReporter([this](QWidget*, const QString& text, bool warning) {
      messages_.push_back({text, warning});
    });
    answer_ = QString::fromStdString(server_->Connection(database_));
  }
  void TearDown() override {
    library_.reset();
    collection_.reset();
    main_.reset();
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
  }

  // Publishes the catalog on show through the menu item; true when it was
  // published.
  bool PublishThroughMenu() {
    auto* action = main_->findChild<QAction*>(QStringLiteral("publishToLibraryAction"));
    EXPECT_NE(action, nullptr);
    if (action == nullptr) return false;
    QSignalSpy finished(library_.get(), &LibraryWindows::publishFinished);
    action->trigger();
    if (finished.isEmpty() && !finished.wait(kTimeoutMs)) return false;
    return finished.at(0).at(0).toBool();
  }

  void Open(const std::string& treeFile) {
    QSignalSpy shown(main_.get(), &MainWindow::catalogShown);
    main_->OpenCatalog(QString::fromStdString(treeFile));
    if (shown.isEmpty()) {
      ASSERT_TRUE(shown.wait(kTimeoutMs));
    }
  }

  std::vector<QString> Search(const QString& pattern) {
    collection_->findChild<QLineEdit*>(QStringLiteral("patternEdit"))->setText(pattern);
    QSignalSpy finished(collection_.get(), &CollectionWindow::searchFinished);
    collection_->StartSearch();
    if (finished.isEmpty()) {
      EXPECT_TRUE(finished.wait(kTimeoutMs));
    }
    std::vector<QString> rows;
    const auto* model = collection_->findChild<CollectionResultModel*>();
    for (int row = 0; row < model->rowCount(); ++row) {
      QString text;
      for (int column = 0; column < CollectionResultModel::ColumnCount; ++column) {
        text += model->Text(model->Row(row), column) + QLatin1Char('|');
      }
      rows.push_back(text);
    }
    return rows;
  }

  PgServer* server_ = nullptr;
  std::string database_;
  TempDir dir_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<CollectionWindow> collection_;
  std::unique_ptr<LibraryWindows> library_;
  std::optional<QString> answer_;
  std::vector<QString> asked_;
  std::vector<Message> messages_;
};

// Published from the menu, the catalog is found through the collection
// window's library entry as through its folder: the same rows, GBK
// included, first the folder's, then the library's.
TEST_F(LibraryWindowsTest, PublishedCatalogIsFoundBesideTheFolders) {
  // 照片 (photos) in GBK is D5 D5 C6 AC.
  WriteFile(dir_ / "discs/cd1.KT", Crlf({"D:\\        3MB", "\t\xD5\xD5\xC6\xAC        3MB"}));
  WriteFile(dir_ / "discs/cd1.kl", Crlf({"folder:D:\\", "         beach.jpg        1MB",
                                         "folder:D:\\\xD5\xD5\xC6\xAC", "         beach 2.jpg        2MB"}));
  Open(dir_ / "discs/cd1.KT");
  ASSERT_TRUE(PublishThroughMenu());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_FALSE(messages_[0].warning);
  EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("2个文件夹, 2个文件"))) << messages_[0].text.toStdString();
  tallyscope::library::Session session(server_->Connection(database_));
  ASSERT_EQ(tallyscope::library::ListCatalogs(session).size(), 1u);

  // The folder alone, then the folder and the library.
  tallyscope::SaveCollectionFolders(dir_ / "config/tallyscope/collection-folders", {dir_ / "discs"});
  collection_ = std::make_unique<CollectionWindow>([](const QString&, const QByteArray&, const QByteArray&) {});
  library_ = std::make_unique<LibraryWindows>(*main_, *collection_);
  library_->SetReporter([this](QWidget*, const QString& text, bool warning) { messages_.push_back({text, warning}); });
  ASSERT_TRUE(library_->SetConnection(*answer_));
  const std::vector<QString> local = Search(QStringLiteral("beach"));
  ASSERT_EQ(local.size(), 2u);
  collection_->findChild<QCheckBox*>(QStringLiteral("librarySearchBox"))->setChecked(true);
  const std::vector<QString> both = Search(QStringLiteral("beach"));
  ASSERT_EQ(both.size(), 4u);
  EXPECT_EQ(std::vector<QString>(both.begin(), both.begin() + 2), local);
  EXPECT_EQ(std::vector<QString>(both.begin() + 2, both.end()), local);
  EXPECT_TRUE(local[1].contains(QStringLiteral("照片"))) << local[1].toStdString();
  EXPECT_EQ(messages_.size(), 1u);  // no trouble

  // The library's rows have no exact sizes or dates to hold to a filter: with
  // one set, the library is left out, and the window says so.
  collection_->findChild<QLineEdit*>(QStringLiteral("largerEdit"))->setText(QStringLiteral("1500k"));
  const std::vector<QString> filtered = Search(QStringLiteral("beach"));
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_TRUE(filtered[0].contains(QStringLiteral("beach 2.jpg"))) << filtered[0].toStdString();
  EXPECT_FALSE(collection_->findChild<QStatusBar*>()->currentMessage().isEmpty());
}

// A connection with a password is refused and not kept; a server that is
// not there, and a role that may not publish, are reported in a message box
// that says what to do; 取消 leaves the library as it was.
TEST_F(LibraryWindowsTest, RefusalsAndCancelSayWhatToDo) {
  EXPECT_FALSE(library_->SetConnection(QStringLiteral("host=/tmp dbname=x password=secret")));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].warning);
  EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("~/.pgpass")));
  EXPECT_TRUE(library_->Connection().isEmpty());

  // Nothing open: nothing to publish.
  messages_.clear();
  library_->Publish();
  EXPECT_TRUE(asked_.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, QStringLiteral("请先打开要发布的KT文件。"));

  // Large enough for several rounds of sending, so that 取消 is seen.
  std::vector<std::string> list{"folder:/big"};
  for (int k = 0; k < 60000; ++k) list.push_back(tallyscope::FileLine("file number " + std::to_string(k) + ".dat", "1KB"));
  WriteFile(dir_ / "big.kt", Crlf({"big        60MB"}));
  WriteFile(dir_ / "big.kl", Crlf(list));
  Open(dir_ / "big.kt");
  messages_.clear();
  {
    QSignalSpy finished(library_.get(), &LibraryWindows::publishFinished);
    main_->findChild<QAction*>(QStringLiteral("publishToLibraryAction"))->trigger();
    auto* progress = main_->findChild<QProgressDialog*>(QStringLiteral("publishProgress"));
    ASSERT_NE(progress, nullptr);
    emit progress->canceled();  // as its 取消 button does
    ASSERT_TRUE(finished.wait(kTimeoutMs));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
  }
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, QStringLiteral("已取消发布, 目录库没有改变。"));
  tallyscope::library::Session session(server_->Connection(database_));
  EXPECT_TRUE(tallyscope::library::ListCatalogs(session).empty());

  // A reader may not publish: the box names the role to ask for.
  server_->CreateLoginRole("reader_carol", tallyscope::library::kReaderRole);
  answer_ = QString::fromStdString(server_->Connection(database_, "reader_carol"));
  messages_.clear();
  EXPECT_FALSE(PublishThroughMenu());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].warning);
  EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("tallyscope_publisher"))) << messages_[0].text.toStdString();
  EXPECT_TRUE(tallyscope::library::ListCatalogs(session).empty());

  // The collection window's search of a server that is not there.
  ASSERT_TRUE(library_->SetConnection(QString::fromStdString("host=" + (dir_ / "none") + " connect_timeout=2")));
  collection_->findChild<QCheckBox*>(QStringLiteral("librarySearchBox"))->setChecked(true);
  messages_.clear();
  Search(QStringLiteral("file"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].warning);
  EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("目录库..."))) << messages_[0].text.toStdString();
}

}  // namespace

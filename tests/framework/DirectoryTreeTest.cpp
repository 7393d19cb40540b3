/*
 * Checks that DirectoryTree gives each file to the innermost added folder around it. Every fixture
 * test builds real files under a temporary root, adds folders as nodes and compares node file
 * lists and parents with the expected layout. The tree's FileAdded and FileRemoved events also
 * fill a shared log, which tests clear after their setup so that it holds just the step under
 * test. Log entries read "+node:file" or "-node:file" with paths relative to the root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "framework/tools/DirectoryTree.h"

using namespace vantor::CoreFoundation;
namespace fs = std::filesystem;

namespace {

class DirectoryTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("vantor_dirtree_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left under the same name; stray files
        // would turn up in the scans.
        fs::remove_all(root);
        fs::create_directories(root);
        // Listeners on the tree hear about changes in its nodes at any depth, so one pair is
        // enough for the whole log.
        tree.FileAdded.Add(
            [this](DirectoryNode& n, const std::string& f) { log.push_back("+" + Rel(n.Name()) + ":" + Rel(f)); });
        tree.FileRemoved.Add(
            [this](DirectoryNode& n, const std::string& f) { log.push_back("-" + Rel(n.Name()) + ":" + Rel(f)); });
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Dir(const std::string& rel) { return (root / rel).string(); }
    // Makes the parent folders first, since opening a stream does not create them. The unnamed
    // stream closes at the end of its statement, so the file is complete before the next step
    // scans the folder.
    void Touch(const std::string& rel) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << "x";
    }
    // Strips the temporary root, so root/a/b becomes "a/b". A path outside the root comes back
    // unchanged.
    std::string Rel(const std::string& p) {
        std::string r = root.string() + "/";
        return p.rfind(r, 0) == 0 ? p.substr(r.size()) : p;
    }
    std::vector<std::string> Files(const DirectoryNode& n) {
        std::vector<std::string> out;
        for (auto& f : n.FileList()) out.push_back(Rel(f));
        // Directory iteration has no guaranteed order, so lists are sorted before they are
        // compared.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> SortedLog() {
        auto l = log;
        std::sort(l.begin(), l.end());
        return l;
    }

    fs::path root;
    DirectoryTree tree;
    std::vector<std::string> log;
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(DirectoryTreeTest, InnerFolderTakesItsFilesFromTheOuterNode) {
    Touch("a/x.txt");
    Touch("a/b/y.txt");
    Touch("a/b/c/z.txt");
    // This file and the .META one below must not show up in any list: the scan leaves out names
    // with a leading dot and the meta suffix, even in upper case.
    Touch("a/.hidden");
    Touch("a/b/y.txt.META");
    auto a = tree.Add(Dir("a"));
    EXPECT_EQ(Files(*a), (Strings{"a/b/c/z.txt", "a/b/y.txt", "a/x.txt"}));
    log.clear();

    auto b = tree.Add(Dir("a/b"));
    ASSERT_EQ(b->parent(), a.get());
    EXPECT_EQ(Files(*a), Strings{"a/x.txt"});
    EXPECT_EQ(Files(*b), (Strings{"a/b/c/z.txt", "a/b/y.txt"}));
    // Each file: removed from a, then added to b.
    ASSERT_EQ(log.size(), 4u);
    // The log is read in pairs, for example "-a:a/b/y.txt" followed by "+a/b:a/b/y.txt". Which
    // file moves first is left open because it depends on the scan order.
    for (size_t i = 0; i < log.size(); i += 2) {
        EXPECT_EQ(log[i][0], '-');
        EXPECT_EQ(log[i].substr(0, 3), "-a:");
        EXPECT_EQ(log[i + 1], "+a/b:" + log[i].substr(3));
    }
}

TEST_F(DirectoryTreeTest, OuterFolderAddedLaterAdoptsTheInnerNode) {
    Touch("a/x.txt");
    Touch("a/b/y.txt");
    auto b = tree.Add(Dir("a/b"));
    auto a = tree.Add(Dir("a"));
    // The inner node moves from the top level to below the new one, so a single top-level node
    // remains. Its file stays with it and is not listed again by the outer folder.
    ASSERT_EQ(tree.children().size(), 1u);
    EXPECT_EQ(tree.children()[0], a);
    EXPECT_EQ(b->parent(), a.get());
    EXPECT_EQ(Files(*a), Strings{"a/x.txt"});
    EXPECT_EQ(Files(*b), Strings{"a/b/y.txt"});
}

TEST_F(DirectoryTreeTest, RefreshReportsChangesOnTheOwningNodeOnly) {
    Touch("a/x.txt");
    Touch("a/b/y.txt");
    auto a = tree.Add(Dir("a"));
    auto b = tree.Add(Dir("a/b"));
    // This listener sits on b itself, so it must hear about new.txt but not about the file removed
    // from a.
    std::vector<std::string> nodeLog;
    b->FileAdded.Add([&](DirectoryNode&, const std::string& f) { nodeLog.push_back("+" + Rel(f)); });
    log.clear();
    Touch("a/b/new.txt");
    fs::remove(root / "a/x.txt");
    tree.Refresh();
    // Children report before their parent.
    EXPECT_EQ(log, (Strings{"+a/b:a/b/new.txt", "-a:a/x.txt"}));
    EXPECT_EQ(nodeLog, Strings{"+a/b/new.txt"});
    log.clear();
    // The first refresh brought the stored lists up to date, so a second one without changes on
    // disk finds nothing to report.
    tree.Refresh();
    EXPECT_TRUE(log.empty());
}

TEST_F(DirectoryTreeTest, ContainmentIsAPlainCaseInsensitivePrefix) {
    Touch("a/b/y.txt");
    Touch("a/bc/z.txt");
    auto b = tree.Add(Dir("a/b"));
    auto bc = tree.Add(Dir("a/bc"));
    // "a/bc" begins with the text "a/b", and no path separator is required after the match, so the
    // sibling folder lands below b.
    EXPECT_EQ(bc->parent(), b.get());
    // The same folder again, in other case: a second node below the first (a/b is not inside a/bc).
    auto again = tree.Add(Dir("A/B"));
    EXPECT_EQ(again->parent(), b.get());
    EXPECT_EQ(b->children().size(), 2u);
}

TEST_F(DirectoryTreeTest, CacheListSkipsTheScanAndEvents) {
    Touch("a/x.txt");
    auto a = tree.Add(Dir("a"), nullptr);
    log.clear();
    Strings cache{"/virtual/one"};
    // The given list is taken as it is, even though the file in it does not exist. With no scan
    // there is nothing to take away from a, and no event is raised.
    auto b = tree.Add(Dir("a/b"), &cache);
    EXPECT_EQ(b->FileList(), cache);
    EXPECT_EQ(Files(*a), Strings{"a/x.txt"});
    EXPECT_TRUE(log.empty());
}

TEST_F(DirectoryTreeTest, RemoveHandsFilesToTheFolderAround) {
    Touch("a/x.txt");
    Touch("a/b/y.txt");
    Touch("a/b/c/z.txt");
    auto a = tree.Add(Dir("a"));
    auto b = tree.Add(Dir("a/b"));
    auto c = tree.Add(Dir("a/b/c"));
    EXPECT_FALSE(tree.Remove(""));
    EXPECT_FALSE(tree.Remove(Dir("a/q")));
    EXPECT_FALSE(a->Remove(Dir("a/b")));  // a named top-level node refuses on its own
    log.clear();
    EXPECT_TRUE(tree.Remove(Dir("a/b")));
    // Removing the middle node joins its child to the node above. c keeps z.txt, while y.txt
    // passes to a, and the log shows that as a single addition with no removal before it.
    EXPECT_EQ(c->parent(), a.get());
    EXPECT_EQ(a->children().size(), 1u);
    EXPECT_EQ(Files(*a), (Strings{"a/b/y.txt", "a/x.txt"}));
    EXPECT_EQ(log, Strings{"+a:a/b/y.txt"});
    EXPECT_TRUE(tree.Remove(Dir("a")));
    // c was still below a at this point and goes with it; it is not moved up to the top level.
    EXPECT_TRUE(tree.children().empty());
}

TEST(DirectoryEvent, ListenersCanBeRemoved) {
    DirectoryEvent e;
    int calls = 0;
    auto id = e.Add([&](DirectoryNode&, const std::string&) { ++calls; });
    DirectoryNode n(nullptr, nullptr, "n");
    e.Raise(n, "f");
    // The id works once. The second removal reports false, and the second Raise no longer reaches
    // the listener, so the count stays at 1.
    EXPECT_TRUE(e.Remove(id));
    EXPECT_FALSE(e.Remove(id));
    e.Raise(n, "f");
    EXPECT_EQ(calls, 1);
}

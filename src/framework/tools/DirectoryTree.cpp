/*
 * Scans registered folders and nests them, so that a file found by a scan is listed by the inner
 * folder and taken from the ancestor that listed it before. Adding a name descends from the
 * top-level folders into the first child whose name is a prefix of it; removing a nested folder
 * hands its files and subfolders to its parent. A file list changes before the matching event is
 * raised, on the node and on the tree. Loops over children walk a copy of the list, because the
 * calls inside them, and listeners, can change the original.
 */
#include "framework/tools/DirectoryTree.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "framework/helpers/IOHelper.h"
#include "framework/helpers/StringHelper.h"

namespace vantor::CoreFoundation {

namespace {

using Names = std::unordered_set<std::string, IgnoreCaseComparer::Hash, IgnoreCaseComparer::Equal>;

// Tests just the last path component: /a/.b/c.txt passes, although its folder starts with a dot.
bool IsHiddenOrMeta(const std::filesystem::path& p) {
    std::string name = p.filename().string();
    if (!name.empty() && name[0] == '.') return true;
    return StringHelper::IEndsWith(name, ".meta");
}

template <class T>
void Erase(std::vector<T>& v, const T& item) {
    auto it = std::find(v.begin(), v.end(), item);
    if (it != v.end()) v.erase(it);
}

}  // namespace

uint64_t DirectoryEvent::Add(Handler h) {
    std::lock_guard<std::mutex> g(lock_);
    // Builds a new list instead of changing the current one, so a snapshot already taken by Raise
    // stays intact while it is being walked.
    auto next = std::make_shared<List>(*list_);
    uint64_t id = nextId_++;
    next->emplace_back(id, std::move(h));
    list_ = std::move(next);
    return id;
}

bool DirectoryEvent::Remove(uint64_t id) {
    std::lock_guard<std::mutex> g(lock_);
    auto next = std::make_shared<List>(*list_);
    auto it = std::find_if(next->begin(), next->end(), [&](auto& e) { return e.first == id; });
    if (it == next->end()) return false;
    next->erase(it);
    list_ = std::move(next);
    return true;
}

void DirectoryEvent::Raise(DirectoryNode& node, const std::string& file) const {
    std::shared_ptr<const List> snapshot;
    {
        // The lock covers just the pointer copy, so a handler may call Add or Remove on this event
        // without deadlocking on the mutex. A handler removed during a raise can still be called
        // by it.
        std::lock_guard<std::mutex> g(lock_);
        snapshot = list_;
    }
    for (auto& [id, h] : *snapshot) h(node, file);
}

DirectoryNode::DirectoryNode(DirectoryTree* tree, DirectoryNode* parent, std::string name)
    : name_(std::move(name)), parent_(parent), tree_(tree) {}

std::shared_ptr<DirectoryNode> DirectoryNode::MakeNode(DirectoryTree* tree, DirectoryNode* parent, std::string name,
                                                       const std::vector<std::string>* cacheFileList) {
    auto node = std::make_shared<DirectoryNode>(tree, parent, std::move(name));
    if (cacheFileList) node->fileList_ = *cacheFileList;
    else node->CollectFileList(true);
    return node;
}

bool DirectoryNode::Inside(std::string_view name) const { return StringHelper::IStartsWith(name, name_); }

void DirectoryNode::CollectFileList(bool hasEvent) {
    namespace fs = std::filesystem;
    // The error code makes a missing or unreadable folder end the loop instead of throwing; files
    // found up to then stay listed.
    std::error_code ec;
    fs::recursive_directory_iterator it(name_, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || IsHiddenOrMeta(it->path())) continue;
        std::string path = IOHelper::AdjustPath(fs::absolute(it->path(), ec).string());
        fileList_.push_back(path);
        // The ancestor loses the file before it is announced here, so listeners hear FileRemoved
        // for the outer folder first, then FileAdded for this one.
        if (parent_) parent_->TakeFile(path, hasEvent);
        if (hasEvent) TouchFileAdded(path);
    }
}

bool DirectoryNode::TakeFile(const std::string& file, bool hasEvent) {
    // Walks up from this node and stops at the first list that holds the path, so one call removes
    // at most one entry.
    for (DirectoryNode* n = this; n; n = n->parent_) {
        auto it = std::find(n->fileList_.begin(), n->fileList_.end(), file);
        if (it == n->fileList_.end()) continue;
        n->fileList_.erase(it);
        if (hasEvent) n->TouchFileRemoved(file);
        return true;
    }
    return false;
}

void DirectoryNode::GiveFile(const std::string& file) {
    if (std::find(fileList_.begin(), fileList_.end(), file) != fileList_.end()) return;
    fileList_.push_back(file);
    TouchFileAdded(file);
}

std::shared_ptr<DirectoryNode> DirectoryNode::Add(const std::string& name,
                                                  const std::vector<std::string>* cacheFileList) {
    if (name.empty() || !Inside(name)) return nullptr;
    // A child that does not contain the name answers nullptr. With /a holding /a/b, the name
    // /a/b/c lands under /a/b, while /a/d is refused there and becomes a child of /a.
    for (auto children = children_; auto& child : children)
        if (auto r = child->Add(name, cacheFileList)) return r;
    auto node = MakeNode(tree_, this, name, cacheFileList);
    children_.push_back(node);
    return node;
}

std::shared_ptr<DirectoryNode> DirectoryNode::Add(const std::shared_ptr<DirectoryNode>& node) {
    if (!node || node.get() == this || !Inside(node->name_)) return nullptr;
    for (auto children = children_; auto& child : children)
        if (auto r = child->Add(node)) return r;
    // Holds the node while its old parent drops its reference in Detach.
    auto keep = node;
    if (node->parent_) node->parent_->Detach(node.get());
    node->parent_ = this;
    children_.push_back(node);
    // Files the node already lists must leave this folder or the nearest ancestor listing them.
    // The list is copied because FileRemoved listeners run inside the loop.
    for (const auto& file : std::vector<std::string>(node->fileList_)) TakeFile(file, true);
    return node;
}

// Leaves the child's parent_ as it is; Add and Break set it themselves.
void DirectoryNode::Detach(DirectoryNode* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it != children_.end()) children_.erase(it);
}

void DirectoryNode::Break() {
    if (!parent_) return;
    // Detach drops the parent's reference, so without this one the node could be destroyed while
    // the lines below still use its members.
    auto keep = shared_from_this();
    DirectoryNode* parent = parent_;
    for (const auto& file : fileList_) parent->GiveFile(file);
    parent->Detach(this);
    for (auto children = children_; auto& child : children) parent->Add(child);
    parent_ = nullptr;
}

bool DirectoryNode::RemoveChild(const std::string& name) {
    for (auto children = children_; auto& child : children) {
        if (StringHelper::IEquals(child->name_, name)) {
            child->Break();
            return true;
        }
    }
    for (auto children = children_; auto& child : children)
        if (child->Remove(name)) return true;
    return false;
}

bool DirectoryNode::Remove(const std::string& name) {
    // A named node without a parent refuses, which is why DirectoryTree::Remove calls RemoveChild
    // on its top-level folders directly.
    if (!name_.empty() && !parent_) return false;
    return RemoveChild(name);
}

void DirectoryNode::Refresh() {
    std::vector<std::string> before = std::move(fileList_);
    fileList_.clear();
    CollectFileList(false);
    // The scan above also picks up files of subfolders; each child's scan takes its own back
    // without events. Comparing before this step would report them as added here.
    for (auto children = children_; auto& child : children) child->Refresh();

    // The sets ignore case, so a path that changed only in case is not reported. Going from {a, b}
    // to {b, c} gives added c and removed a.
    Names now(fileList_.begin(), fileList_.end()), old(before.begin(), before.end());
    std::vector<std::string> added, removed;
    Names seen;
    for (const auto& f : fileList_)
        if (!old.count(f) && seen.insert(f).second) added.push_back(f);
    seen.clear();
    for (const auto& f : before)
        if (!now.count(f) && seen.insert(f).second) removed.push_back(f);
    for (const auto& f : added) TouchFileAdded(f);
    for (const auto& f : removed) TouchFileRemoved(f);
}

void DirectoryNode::TouchFileAdded(const std::string& file) {
    FileAdded.Raise(*this, file);
    if (tree_) tree_->FileAdded.Raise(*this, file);
}

void DirectoryNode::TouchFileRemoved(const std::string& file) {
    // The reverse of TouchFileAdded: tree listeners hear of a removal before the node's own.
    if (tree_) tree_->FileRemoved.Raise(*this, file);
    FileRemoved.Raise(*this, file);
}

std::shared_ptr<DirectoryNode> DirectoryTree::Add(const std::string& name,
                                                  const std::vector<std::string>* cacheFileList) {
    for (auto children = children_; auto& top : children)
        if (auto r = top->Add(name, cacheFileList)) return r;
    auto node = DirectoryNode::MakeNode(this, nullptr, name, cacheFileList);
    // When /a is added over a top-level /a/b, the scan first lists /a/b/x.txt under /a; this step
    // moves /a/b below it and, if /a/b lists x.txt, takes it out of /a again.
    for (auto children = children_; auto& top : children)
        if (node->Add(top)) Erase(children_, top);
    children_.push_back(node);
    return node;
}

bool DirectoryTree::Remove(const std::string& name) {
    if (name.empty()) return false;
    for (auto children = children_; auto& top : children) {
        if (StringHelper::IEquals(top->name_, name)) {
            // Here top refers to the copied list, so it outlives the erase.
            Erase(children_, top);
            return true;
        }
        // A folder registered below a top-level one is broken off into the folder around it.
        if (top->Inside(name) && top->RemoveChild(name)) return true;
    }
    return false;
}

void DirectoryTree::Refresh() {
    for (auto children = children_; auto& top : children) top->Refresh();
}

}  // namespace vantor::CoreFoundation

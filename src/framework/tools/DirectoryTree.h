#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::CoreFoundation {

class DirectoryNode;
class DirectoryTree;

// Listeners of (node, file path). Adding and removing listeners is safe from any thread; a raise
// calls the listeners present when it starts, on the raising thread.
class DirectoryEvent {
public:
    using Handler = std::function<void(DirectoryNode&, const std::string&)>;
    uint64_t Add(Handler h);
    bool Remove(uint64_t id);
    void Raise(DirectoryNode& node, const std::string& file) const;

private:
    using List = std::vector<std::pair<uint64_t, Handler>>;
    mutable std::mutex lock_;
    std::shared_ptr<const List> list_ = std::make_shared<List>();
    uint64_t nextId_ = 1;
};

// A watched folder. Every file belongs to the deepest registered folder that contains it;
// containment is a case-insensitive prefix test on the folder names as passed.
class DirectoryNode : public std::enable_shared_from_this<DirectoryNode> {
public:
    DirectoryEvent FileAdded;
    DirectoryEvent FileRemoved;

    DirectoryNode(DirectoryTree* tree, DirectoryNode* parent, std::string name);

    // Without a cache list the folder is scanned (with events); with one, its entries are taken
    // as they are.
    static std::shared_ptr<DirectoryNode> MakeNode(DirectoryTree* tree, DirectoryNode* parent, std::string name,
                                                   const std::vector<std::string>* cacheFileList);

    std::shared_ptr<DirectoryNode> Add(const std::string& name, const std::vector<std::string>* cacheFileList);
    std::shared_ptr<DirectoryNode> Add(const std::shared_ptr<DirectoryNode>& node);  // re-parenting
    void CollectFileList(bool hasEvent);
    bool TakeFile(const std::string& file, bool hasEvent);
    void GiveFile(const std::string& file);
    bool Remove(const std::string& name);
    void Break();
    void Refresh();
    void TouchFileAdded(const std::string& file);
    void TouchFileRemoved(const std::string& file);

    const std::string& Name() const { return name_; }
    const std::vector<std::string>& FileList() const { return fileList_; }
    DirectoryNode* parent() const { return parent_; }
    const std::vector<std::shared_ptr<DirectoryNode>>& children() const { return children_; }

private:
    friend class DirectoryTree;
    bool Inside(std::string_view name) const;
    bool RemoveChild(const std::string& name);
    void Detach(DirectoryNode* child);

    std::string name_;
    DirectoryNode* parent_;
    DirectoryTree* tree_;
    std::vector<std::string> fileList_;
    std::vector<std::shared_ptr<DirectoryNode>> children_;
};

class DirectoryTree {
public:
    DirectoryEvent FileAdded;
    DirectoryEvent FileRemoved;

    std::shared_ptr<DirectoryNode> Add(const std::string& name) { return Add(name, nullptr); }
    std::shared_ptr<DirectoryNode> Add(const std::string& name, const std::vector<std::string>* cacheFileList);
    // Removes the registered folder `name`, at the top level or below it; its files go to the
    // folder around it. False when no folder has that name.
    bool Remove(const std::string& name);
    void Refresh();

    const std::vector<std::shared_ptr<DirectoryNode>>& children() const { return children_; }

private:
    std::vector<std::shared_ptr<DirectoryNode>> children_;
};

}  // namespace vantor::CoreFoundation

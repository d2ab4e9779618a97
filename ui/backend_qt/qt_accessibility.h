// A window's accessible tree as Qt's accessibility interfaces, which Qt hands to the desktop's
// accessibility service (AT-SPI on Linux). Main thread only.
#pragma once

#include <QAccessible>
#include <map>
#include <vector>

#include "ui/element/accessibility.h"

class QWindow;

namespace ui::backend_qt {

// The tree one window shows, and the interfaces Qt was given for its nodes.
class AccessibleTree {
public:
    explicit AccessibleTree(QWindow& window) : window_(window) {}
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // Takes the window's new tree, and tells the service what changed when one listens.
    void set(AccessNode tree);
    const AccessNode& root() const { return root_; }
    // The node at `path` (child indexes from the root); none once the tree no longer has it.
    const AccessNode* node(const std::vector<size_t>& path) const;
    // The interface of the node at `path`, made on first use; the root's is the window's.
    QAccessibleInterface* interface_at(const std::vector<size_t>& path);
    QWindow& window() const { return window_; }

private:
    // Interfaces stand for paths; when the tree's shape changes the paths mean other nodes.
    void forget_interfaces();

    QWindow& window_;
    AccessNode root_;
    std::map<std::vector<size_t>, QAccessible::Id> interfaces_;
};

// Lets Qt find the accessible tree of each window of the framework; once per platform.
void install_accessibility(AccessibleTree* (*tree_of)(QObject*));

}  // namespace ui::backend_qt

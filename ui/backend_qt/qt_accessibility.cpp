/*
 * Presents a window's AccessNode tree to Qt as accessibility interfaces. Qt enters through
 * window_factory, which wraps the root in a WindowAccessible; the nodes below it become
 * NodeAccessible objects, which hold a path and look their node up again when asked.
 * AccessibleTree makes these on demand and keeps their Qt ids by path, so a path asked for twice
 * gives the same interface. set() swaps the tree, drops the interfaces if the shape changed, and
 * then reports the reorder and a moved focus.
 */
#include "ui/backend_qt/qt_accessibility.h"

#include <QAccessibleObject>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <functional>

namespace ui::backend_qt {
namespace {

QAccessible::Role qt_role(AccessRole role) {
    switch (role) {
        case AccessRole::window:
            return QAccessible::Window;
        case AccessRole::group:
            return QAccessible::Grouping;
        case AccessRole::label:
            return QAccessible::StaticText;
        case AccessRole::button:
            return QAccessible::Button;
        case AccessRole::check_box:
        case AccessRole::switch_button:
            return QAccessible::CheckBox;
        case AccessRole::text_input:
            return QAccessible::EditableText;
        case AccessRole::list:
            return QAccessible::List;
        case AccessRole::list_item:
            return QAccessible::ListItem;
        case AccessRole::tree:
            return QAccessible::Tree;
        case AccessRole::tree_item:
            return QAccessible::TreeItem;
        case AccessRole::menu_bar:
            return QAccessible::MenuBar;
        case AccessRole::menu:
            return QAccessible::PopupMenu;
        case AccessRole::menu_item:
            return QAccessible::MenuItem;
        case AccessRole::dialog:
            return QAccessible::Dialog;
    }
    // Reached by a value no case names; without a default case the compiler can warn about a role
    // left out.
    return QAccessible::Grouping;
}

QAccessible::State qt_state(const AccessState& state) {
    QAccessible::State qt;
    qt.focusable = state.focusable;
    qt.focused = state.focused;
    qt.disabled = state.disabled;
    // An empty optional leaves the element not checkable at all, while false means checkable but
    // unchecked now. The same holds for expanded below.
    if (state.checked) {
        qt.checkable = true;
        qt.checked = *state.checked;
    }
    qt.selected = state.selected;
    if (state.expanded) {
        qt.expandable = true;
        qt.expanded = *state.expanded;
        qt.collapsed = !*state.expanded;
    }
    return qt;
}

// Node bounds count from the window's content corner, so that corner's global position is added.
// The casts drop fractions: a left edge of 10.7 in a window at x 100 gives 110.
QRect screen_rect(const QWindow& window, const Bounds& bounds) {
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    return QRect(origin.x() + static_cast<int>(bounds.left()),
                 origin.y() + static_cast<int>(bounds.top()), static_cast<int>(bounds.size.width),
                 static_cast<int>(bounds.size.height));
}

// The child of `node` under the point, in window coordinates; -1 when none is.
int child_index_at(const AccessNode& node, QPointF at) {
    // Runs from the last child back, so where siblings overlap the later one wins. The test comes
    // before the decrement, so the unsigned index ends cleanly at 0 and an empty list skips the
    // loop.
    for (size_t i = node.children.size(); i-- > 0;) {
        const Point point{static_cast<float>(at.x()), static_cast<float>(at.y())};
        if (node.children[i].bounds.contains(point)) return static_cast<int>(i);
    }
    return -1;
}

// The window as Qt's accessibility sees it: the root of its tree.
class WindowAccessible final : public QAccessibleObject {
public:
    WindowAccessible(QWindow* window, AccessibleTree* tree)
        : QAccessibleObject(window), tree_(tree) {}

    QWindow* window() const override { return static_cast<QWindow*>(object()); }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(qApp);
    }
    int childCount() const override { return static_cast<int>(tree_->root().children.size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        return tree_->interface_at({static_cast<size_t>(index)});
    }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override {
        // Qt asks in screen coordinates, but node bounds are in window coordinates.
        const int index = child_index_at(tree_->root(), window()->mapFromGlobal(QPointF(x, y)));
        return index < 0 ? nullptr : child(index);
    }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? window()->title() : QString();
    }
    // This includes the window's frame, whereas the nodes' rectangles are placed from the content
    // corner inside it.
    QRect rect() const override { return window()->frameGeometry(); }
    QAccessible::Role role() const override { return QAccessible::Window; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.active = window()->isActive();
        state.focused = window()->isActive();
        return state;
    }

private:
    // Not owned; the tree has to live as long as Qt may call this object.
    AccessibleTree* tree_;
};

// One element of the tree, found again by its path whenever asked.
class NodeAccessible final : public QAccessibleInterface {
public:
    NodeAccessible(AccessibleTree& tree, std::vector<size_t> path)
        : window_(&tree.window()), tree_(&tree), path_(std::move(path)) {}

    bool isValid() const override { return node() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return window_.data(); }
    QAccessibleInterface* parent() const override {
        if (!isValid()) return nullptr;
        // Dropping the last index names the parent: {2, 0} gives {2}, and {2} gives the empty
        // path, which stands for the window. The path here is never empty, as interface_at answers
        // that case before it makes a NodeAccessible.
        return tree_->interface_at({path_.begin(), path_.end() - 1});
    }
    int childCount() const override {
        const AccessNode* self = node();
        return self ? static_cast<int>(self->children.size()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        std::vector<size_t> path = path_;
        path.push_back(static_cast<size_t>(index));
        return tree_->interface_at(path);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            // Comparing pointers works because interface_at hands back the registered object for a
            // path it knows. The search also makes interfaces for the children it passes.
            if (this->child(i) == child) return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const AccessNode* self = node();
        if (!self || !window_) return nullptr;
        const int index = child_index_at(*self, window_->mapFromGlobal(QPointF(x, y)));
        return index < 0 ? nullptr : child(index);
    }
    QString text(QAccessible::Text kind) const override {
        const AccessNode* self = node();
        if (!self) return {};
        if (kind == QAccessible::Name) return QString::fromStdString(self->accessible.name);
        if (kind == QAccessible::Value) return QString::fromStdString(self->accessible.value);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const AccessNode* self = node();
        return self && window_ ? screen_rect(*window_, self->bounds) : QRect();
    }
    QAccessible::Role role() const override {
        const AccessNode* self = node();
        return self ? qt_role(self->accessible.role) : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        const AccessNode* self = node();
        QAccessible::State state;
        if (self) {
            state = qt_state(self->accessible.state);
        } else {
            // The path leads nowhere or the window is gone; this flag tells a client still holding
            // the interface so.
            state.invalid = true;
        }
        return state;
    }

private:
    // The window is tested first: the QPointer turns null once the window is destroyed, and tree_
    // is then not followed.
    const AccessNode* node() const { return window_ ? tree_->node(path_) : nullptr; }

    QPointer<QWindow> window_;
    AccessibleTree* tree_;
    std::vector<size_t> path_;
};

int WindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (int i = 0; i < childCount(); ++i) {
        if (this->child(i) == child) return i;
    }
    return -1;
}

// The shape of a tree: how many children each node has, depth first.
void shape_of(const AccessNode& node, std::vector<size_t>& shape) {
    // Child counts in this order fix the shape: a root with two children, the first of which has
    // one child, gives 2, 1, 0, 0.
    shape.push_back(node.children.size());
    for (const AccessNode& child : node.children)
        shape_of(child, shape);
}

// Names, roles, states and bounds are not compared, so a tree that changes only in these keeps its
// interfaces.
bool same_shape(const AccessNode& a, const AccessNode& b) {
    std::vector<size_t> left;
    std::vector<size_t> right;
    shape_of(a, left);
    shape_of(b, right);
    return left == right;
}

// Finds the first focused node depth first, so a focused parent wins over a focused child. On
// success `path` holds the node's indexes; on failure each push has been undone. The root is
// passed over, its empty path being the window's.
const AccessNode* focused_node(const AccessNode& node, std::vector<size_t>& path) {
    if (node.accessible.state.focused && !path.empty()) return &node;
    for (size_t i = 0; i < node.children.size(); ++i) {
        path.push_back(i);
        if (const AccessNode* found = focused_node(node.children[i], path)) return found;
        path.pop_back();
    }
    return nullptr;
}

// A global, since Qt's factories are plain functions and cannot carry state of their own.
AccessibleTree* (*g_tree_of)(QObject*) = nullptr;

QAccessibleInterface* window_factory(const QString&, QObject* object) {
    if (g_tree_of == nullptr) return nullptr;
    auto* window = qobject_cast<QWindow*>(object);
    AccessibleTree* tree = window ? g_tree_of(object) : nullptr;
    // Null tells Qt that this factory has nothing for the object.
    return tree ? new WindowAccessible(window, tree) : nullptr;
}

}  // namespace

AccessibleTree::~AccessibleTree() {
    forget_interfaces();
}

void AccessibleTree::forget_interfaces() {
    // Deleting by id also destroys the NodeAccessible, so pointers handed out earlier are dead
    // after this.
    for (const auto& [path, id] : interfaces_)
        QAccessible::deleteAccessibleInterface(id);
    interfaces_.clear();
}

void AccessibleTree::set(AccessNode tree) {
    const bool reshaped = !same_shape(root_, tree);
    // Done before the new tree comes in, so that no kept interface answers for a different node
    // under its old path.
    if (reshaped) forget_interfaces();
    std::vector<size_t> old_focus_path;
    const AccessNode* old_focus = focused_node(root_, old_focus_path);
    // Kept as a flag because old_focus points into the tree that the next line replaces.
    const bool had_focus = old_focus != nullptr;
    root_ = std::move(tree);
    // The tree is stored even when nobody listens, so a service that starts later finds the
    // present one; only the events are skipped.
    if (!QAccessible::isActive()) return;
    if (reshaped) {
        QAccessibleEvent reordered(&window_, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    }
    std::vector<size_t> focus_path;
    // Sent when focus appears or its path changes, as from {0, 1} to {0, 2}. The same path again
    // sends nothing, nor does losing focus altogether.
    if (focused_node(root_, focus_path) && (!had_focus || focus_path != old_focus_path)) {
        QAccessibleEvent focused(interface_at(focus_path), QAccessible::Focus);
        QAccessible::updateAccessibility(&focused);
    }
}

const AccessNode* AccessibleTree::node(const std::vector<size_t>& path) const {
    const AccessNode* at = &root_;
    for (const size_t index : path) {
        if (index >= at->children.size()) return nullptr;
        at = &at->children[index];
    }
    return at;
}

QAccessibleInterface* AccessibleTree::interface_at(const std::vector<size_t>& path) {
    if (path.empty()) return QAccessible::queryAccessibleInterface(&window_);
    if (node(path) == nullptr) return nullptr;
    if (auto found = interfaces_.find(path); found != interfaces_.end()) {
        return QAccessible::accessibleInterface(found->second);
    }
    auto* made = new NodeAccessible(*this, path);
    // Registering hands the object to Qt, which is why the map keeps an id and not an owning
    // pointer.
    interfaces_.emplace(path, QAccessible::registerAccessibleInterface(made));
    return made;
}

// Qt forgets its factories with its application object, so each platform installs it again.
void install_accessibility(AccessibleTree* (*tree_of)(QObject*)) {
    g_tree_of = tree_of;
    QAccessible::removeFactory(window_factory);
    QAccessible::installFactory(window_factory);
}

}  // namespace ui::backend_qt

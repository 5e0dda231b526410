// A minimal component model for the viewer: a container keeps a list of the components
// registered with it. Registration says nothing about a component's values; it only lets
// a viewer form find the components it owns. A component unregisters itself when it is
// destroyed, and a container that goes first lets its components forget it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace histconv {

class ComponentContainer;

class Component {
 public:
  Component() = default;
  // A copy is a new component: it is not registered anywhere.
  Component(const Component&) {}
  Component& operator=(const Component&) { return *this; }
  virtual ~Component();

  ComponentContainer* Container() const { return container_; }

 private:
  friend class ComponentContainer;
  ComponentContainer* container_ = nullptr;
};

class ComponentContainer {
 public:
  ComponentContainer() = default;
  ComponentContainer(const ComponentContainer&) = delete;
  ComponentContainer& operator=(const ComponentContainer&) = delete;
  ~ComponentContainer() {
    for (Component* c : components_) c->container_ = nullptr;
  }

  // Registers a component (once; a component moves over from any earlier container).
  void Add(Component& component) {
    if (component.container_ == this) return;
    if (component.container_ != nullptr) component.container_->Remove(component);
    components_.push_back(&component);
    component.container_ = this;
  }
  void Remove(Component& component) {
    auto it = std::find(components_.begin(), components_.end(), &component);
    if (it == components_.end()) return;
    components_.erase(it);
    component.container_ = nullptr;
  }
  const std::vector<Component*>& Components() const { return components_; }
  std::size_t Count() const { return components_.size(); }

 private:
  std::vector<Component*> components_;
};

inline Component::~Component() {
  if (container_ != nullptr) container_->Remove(*this);
}

}  // namespace histconv

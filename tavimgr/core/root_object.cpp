/*
 * Links a class record for each class to that of its base, ending at RootObject's null, so that
 * ancestry can be tested at run time.
 */
#include "core/root_object.h"

namespace tavimgr {

// Compares addresses, not names; a class counts as deriving from itself.
bool ClassInfo::DerivesFrom(const ClassInfo& other) const {
  for (const ClassInfo* info = this; info != nullptr; info = info->base) {
    if (info == &other) return true;
  }
  return false;
}

const ClassInfo RootObject::kClassInfo = {"RootObject", nullptr};
const ClassInfo& RootObject::GetClassInfo() const { return kClassInfo; }

const ClassInfo Application::kClassInfo = {"Application", &RootObject::kClassInfo};
const ClassInfo& Application::GetClassInfo() const { return kClassInfo; }

const ClassInfo CTaviApp::kClassInfo = {"CTaviApp", &Application::kClassInfo};
const ClassInfo& CTaviApp::GetClassInfo() const { return kClassInfo; }

}  // namespace tavimgr

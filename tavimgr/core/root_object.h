// The root of tavimgr's record classes: every record can tell its class, its
// class's base and whether it is of a given kind, at run time.
#pragma once

namespace tavimgr {

struct ClassInfo {
  const char* name;
  const ClassInfo* base;  // null for the root class

  // True when this class is `other` or derives from it.
  bool DerivesFrom(const ClassInfo& other) const;
};

class RootObject {
 public:
  static const ClassInfo kClassInfo;

  virtual const ClassInfo& GetClassInfo() const;
  virtual ~RootObject() = default;

  bool IsA(const ClassInfo& kind) const { return GetClassInfo().DerivesFrom(kind); }

 protected:
  RootObject() = default;
  RootObject(const RootObject&) = default;
  RootObject& operator=(const RootObject&) = default;
};

// The application object of a library: one per process, made at load.
class Application : public RootObject {
 public:
  static const ClassInfo kClassInfo;
  const ClassInfo& GetClassInfo() const override;
};

// tavimgr's own application object adds nothing; it exists so that the library
// has one, as hosts of such libraries expect.
class CTaviApp : public Application {
 public:
  static const ClassInfo kClassInfo;
  const ClassInfo& GetClassInfo() const override;
};

}  // namespace tavimgr

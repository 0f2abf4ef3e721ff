// The root of tavimgr's record classes, and its application object.
#pragma once

namespace tavimgr {

class RootObject {
 public:
  virtual ~RootObject() = default;

 protected:
  RootObject() = default;
  RootObject(const RootObject&) = default;
  RootObject& operator=(const RootObject&) = default;
};

// The application object of a library: one per process, made at load.
class Application : public RootObject {};

// tavimgr's own application object adds nothing; it exists so that the library
// has one, as hosts of such libraries expect.
class TavimgrApplication : public Application {};

}  // namespace tavimgr

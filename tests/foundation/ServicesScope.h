// Test helper: installs a services record for one scope and puts back the
// one that was installed before.
//   TServicesScope services([&](TServices& s) { s.projectLoader = &loader; });
#pragma once

#include <utility>

#include "foundation/Services.h"

class TServicesScope {
 public:
  // Starts from the record installed now and lets `edit` change it.
  template <typename Edit>
  explicit TServicesScope(Edit&& edit) : mSaved(GetServices()) {
    TServices services = mSaved;
    std::forward<Edit>(edit)(services);
    InstallServices(services);
  }
  ~TServicesScope() { InstallServices(mSaved); }
  TServicesScope(const TServicesScope&) = delete;
  TServicesScope& operator=(const TServicesScope&) = delete;

 private:
  TServices mSaved;
};

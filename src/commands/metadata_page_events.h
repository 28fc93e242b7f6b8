#pragma once
// The metadata pass's reports as the page event "library-changed".
#include "app/app_handle.h"
#include "metadata/metadata_refresh.h"

class MetadataPageEvents final : public MetadataEvents {
 public:
  explicit MetadataPageEvents(AppHandle& app) : app_(app) {}
  void library_changed() override;

 private:
  AppHandle& app_;
};

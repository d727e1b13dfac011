#pragma once
// Loading a to-many relationship of many objects at once, standing in for the relationship
// prefetching of the platform's fetch request: the sets of all the objects, and the values of the
// objects in them, come from one read of the store instead of one read per object.
//
// Thread: any; the work runs on the objects' context's queue (inline when already there, else
// the caller waits).
//
//   auto found = context.execute(request);
//   if (auto error = platform::prefetchRelationship(found->objects, "tags")) report(*error);
#include "platform/foundation/Error.hpp"
#include "platform/store/ManagedObject.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// The objects are of one entity and one context (anything else stops the process, as does an
// unknown relationship). Sets already in memory stay as they are, and so do the values the related
// objects hold. Pending changes are written first, so the sets show them. The context keeps the
// related objects of the latest prefetch of each relationship in memory until the next one (or
// its end). On a failed read the error is returned and the sets not loaded yet load one by one
// when read.
std::optional<Error> prefetchRelationship(const std::vector<std::shared_ptr<ManagedObject>>& objects,
                                         std::string_view relationship);

}  // namespace platform

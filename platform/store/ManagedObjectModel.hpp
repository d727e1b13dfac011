#pragma once
// The description of what the object store holds: entities with typed attributes, to-many
// relationships with their inverses, indexes for the lookups the app makes, and a version. It
// stands in for the platform's compiled data model. It is read from a JSON file of our own
// (`load`) or built in code (`make`, for tests). A model is immutable once shared with a
// coordinator; read it from any thread.
//
// File format (every key but "name" and "entities" optional):
//   { "versionIdentifier": "2",
//     "entities": [ { "name": "Note", "className": "Note",
//         "attributes": [ { "name": "title", "type": "string", "optional": true, "indexed": true,
//                           "defaultValue": null } ],
//         "relationships": [ { "name": "tags", "destination": "Tag", "inverse": "notes",
//                              "toMany": true, "deleteRule": "nullify" } ],
//         "indexes": [ { "name": "uncached", "keys": ["changed"], "where": "cached == nil" } ] } ] }
// Attribute types: "string", "boolean", "integer64", "double", "date" (seconds since 1970 in
// JSON defaults), "binaryData". An index's "where" makes it a partial index: a predicate format
// over the entity's attributes with nil, Boolean, integer and quoted text literals only; a fetch
// whose predicate contains the same condition as one of its AND parts can use that index. (A
// fetch's comparison that equals a literal term of such a condition is compiled with the same
// literal instead of a parameter, so that SQLite can tell that the index applies.)
#include "platform/foundation/Value.hpp"
#include "platform/store/Predicate.hpp"
#include "platform/store/StoreResult.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ManagedObject;
class ManagedObjectConstruction;

enum class AttributeType { string, boolean, integer64, real, date, binaryData };

// The file format's name of a type: "string", "boolean", "integer64", "double", "date", "binaryData".
std::string_view attributeTypeName(AttributeType type);

struct AttributeDescription {
    std::string name;
    AttributeType type = AttributeType::string;
    // A non-optional attribute must hold a value when the context saves.
    bool optional = true;
    // Gives the attribute an index of its own.
    bool indexed = false;
    // The value of a newly inserted object, and of existing rows when migration adds the attribute.
    Value defaultValue;
};

// What deleting an object does to the objects it is related to. Only nullify is offered: the
// related objects stay and lose the deleted one from their inverse set.
enum class DeleteRule { nullify };

struct RelationshipDescription {
    std::string name;
    std::string destinationEntity;
    std::string inverseName;
    // Only to-many relationships with a to-many inverse are offered.
    bool toMany = true;
    DeleteRule deleteRule = DeleteRule::nullify;
};

struct FetchIndexDescription {
    std::string name;
    std::vector<std::string> keys;  // attribute names, in index order
    std::string where;              // empty: a full index; else a partial-index condition (see above)
};

struct EntityDescription {
    std::string name;
    std::string className;  // empty: the entity's name
    std::vector<AttributeDescription> attributes;
    std::vector<RelationshipDescription> relationships;
    std::vector<FetchIndexDescription> indexes;

    std::optional<std::size_t> attributeIndex(std::string_view key) const;
    std::optional<std::size_t> relationshipIndex(std::string_view key) const;
};

// How one side of a many-to-many pair is stored: a join table shared by both sides, with this
// entity's primary key in `ownColumn` and the related entity's in `otherColumn`.
struct RelationshipMapping {
    std::size_t destinationEntity = 0;
    std::size_t inverseRelationship = 0;
    std::string joinTable;
    std::string ownColumn;
    std::string otherColumn;
};

// Makes the object of one entity; lets an app class derived from ManagedObject stand for an entity.
//   model.setObjectFactory("Note", [](const ManagedObjectConstruction& c) { return std::make_shared<Note>(c); });
using ObjectFactory = std::function<std::shared_ptr<ManagedObject>(const ManagedObjectConstruction&)>;

class ManagedObjectModel {
public:
    // Reads a model file. A folder is read as "<folder>/<folder's stem>.json", so a resource
    // "DataModel.momd" holds "DataModel.json". A missing, unreadable or inconsistent file is an Error.
    static StoreResult<ManagedObjectModel> load(const std::filesystem::path& path);
    static StoreResult<ManagedObjectModel> fromJSON(std::string_view text);
    // Checks and resolves a model built in code: names are identifiers (not starting with "Z_"),
    // unique, at most 64 attributes an entity, relationships with existing destinations and
    // inverses that point back, defaults of the attribute's type, index keys and conditions valid.
    static StoreResult<ManagedObjectModel> make(std::string versionIdentifier, std::vector<EntityDescription> entities);

    const std::string& versionIdentifier() const { return versionIdentifier_; }
    // A digest of what the stored data depends on: entity, attribute and relationship names,
    // attribute types and optional flags. Class names, defaults and indexes do not change it.
    const std::string& versionHash() const { return versionHash_; }

    const std::vector<EntityDescription>& entities() const { return entities_; }
    const EntityDescription* entity(std::string_view name) const;
    std::optional<std::size_t> entityIndex(std::string_view name) const;
    const RelationshipMapping& relationshipMapping(std::size_t entity, std::size_t relationship) const;
    // Whether `attribute op literal` is a term of one of the entity's partial-index conditions,
    // `literal` being the value as the index's SQL writes it.
    bool isIndexConditionTerm(std::size_t entity, std::size_t attribute, Predicate::Operator op,
                              const std::string& literal) const;

    // The model in the file format; `fromJSON` reads it back to an equal model.
    std::string jsonRepresentation() const;

    // Registers the maker of an entity's objects; false for an unknown entity. Call before the
    // model is shared with a coordinator.
    bool setObjectFactory(std::string_view entityName, ObjectFactory factory);
    const ObjectFactory& objectFactory(std::size_t entity) const { return factories_[entity]; }

private:
    ManagedObjectModel() = default;

    std::string versionIdentifier_;
    std::string versionHash_;
    std::vector<EntityDescription> entities_;
    std::vector<std::vector<RelationshipMapping>> mappings_;  // [entity][relationship]
    std::vector<ObjectFactory> factories_;                     // [entity]; empty: ManagedObject
    struct IndexConditionTerm {
        std::size_t attribute;
        Predicate::Operator op;
        std::string literal;
    };
    std::vector<std::vector<IndexConditionTerm>> indexConditionTerms_;  // [entity]
    static void collectIndexConditionTerms(const Predicate::Node& node, const EntityDescription& entity,
                                           std::vector<IndexConditionTerm>& terms);
};

}  // namespace platform

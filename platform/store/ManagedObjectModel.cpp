/*
 * Turns a JSON description of a schema into a checked model, and writes a model back as JSON. Text
 * passes from `load` through `fromJSON` to `modelFromJson`, which checks its shape, and on to
 * `make`, which checks its meaning; descriptions built in code can enter at `make` directly. There
 * the join tables, the terms of the index conditions and a schema hash are derived. Entities,
 * mappings, condition terms and factories lie in parallel vectors, so an entity's position must be
 * the same in all of them. The first problem found ends the work with an invalidModel error, and
 * no half-built model is returned.
 */
#include "platform/store/ManagedObjectModel.hpp"

#include "platform/store/Predicate.hpp"
#include "platform/store/PredicateSql.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace platform {

namespace {

using nlohmann::json;

constexpr std::size_t maximumAttributes = 64;  // the object keeps loaded and changed flags in 64-bit masks

Error invalid(std::string description) { return makeStoreError(StoreErrorCode::invalidModel, std::move(description)); }

// The empty test comes first because `name[0]` is read next. The casts matter too: the ctype
// functions are undefined for negative values, which a plain char can hold. "_a1" passes, while
// "1a" and "a-b" fail.
bool isIdentifier(std::string_view name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    }
    return true;
}

// Names become table, column and index names; "Z_" is kept for the store's own.
bool isUsableName(std::string_view name) { return isIdentifier(name) && name.substr(0, 2) != "Z_"; }

// Compares with what `attributeTypeName` gives, so reading and writing share one table of
// spellings. A new type must also join the array here, or its name is reported as unknown. The
// match is exact: "double" gives `real`, "Double" gives nothing.
std::optional<AttributeType> attributeTypeFromName(std::string_view name) {
    static constexpr AttributeType all[] = {AttributeType::string, AttributeType::boolean, AttributeType::integer64,
                                            AttributeType::real,   AttributeType::date,    AttributeType::binaryData};
    for (AttributeType type : all) {
        if (attributeTypeName(type) == name) return type;
    }
    return std::nullopt;
}

// A default value, checked against the attribute's type and normalised to its kind.
std::optional<Value> normalisedDefault(AttributeType type, const Value& value) {
    // Null stands for "no default" and fits every type, whether or not the attribute is optional.
    if (value.isNull()) return Value();
    switch (type) {
        case AttributeType::string:
            if (value.kind() == Value::Kind::text) return value;
            break;
        case AttributeType::boolean:
            if (auto flag = value.asBool()) return Value(*flag);
            // An integer is taken as a flag: 0 gives false, and 1 or 5 gives true.
            if (auto integer = value.asInteger()) return Value(*integer != 0);
            break;
        case AttributeType::integer64:
            if (auto integer = value.asInteger()) return Value(*integer);
            break;
        case AttributeType::real:
            if (auto number = value.asNumber()) return Value(*number);
            break;
        case AttributeType::date:
            if (value.kind() == Value::Kind::date) return value;
            // JSON has no dates, so one is written as a bare number; `valueToJson` writes the same
            // form.
            if (auto number = value.asNumber()) return Value(Date{*number});
            break;
        case AttributeType::binaryData:
            // `valueFromJson` makes no data values, so a default that passes here comes from
            // descriptions built in code.
            if (value.kind() == Value::Kind::data) return value;
            break;
    }
    // Reached when the value does not fit the type. Callers must keep this empty optional apart
    // from an optional holding a null Value, which is a valid result.
    return std::nullopt;
}

// An empty optional means an array or object, which cannot be a default; JSON null gives a null
// Value instead. The number tests keep the written form: 1 becomes an integer and 1.0 a real, and
// `make` later converts to the attribute's type.
std::optional<Value> valueFromJson(const json& item) {
    if (item.is_null()) return Value();
    if (item.is_boolean()) return Value(item.get<bool>());
    if (item.is_number_integer()) return Value(item.get<std::int64_t>());
    if (item.is_number_float()) return Value(item.get<double>());
    if (item.is_string()) return Value(item.get<std::string>());
    return std::nullopt;
}

// Each accessor is dereferenced without a test because the kind has just been matched. Kinds
// without a case, such as null and data, come out as JSON null.
json valueToJson(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::boolean: return *value.asBool();
        case Value::Kind::integer: return *value.asInteger();
        case Value::Kind::real: return *value.asDouble();
        case Value::Kind::text: return *value.stringIf();
        case Value::Kind::date: return value.asDate()->timeIntervalSince1970;
        default: return nullptr;
    }
}

// 64-bit FNV-1a: a change detector for the stored schema, not a security measure.
std::string fnv1a(std::string_view text) {
    // The standard starting value and, below, the standard prime of this hash. Changing either
    // gives every schema a new hash, though no schema has changed.
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : text) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // flip the upper bits too, so the result would depend on the platform.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits and the terminator. The format pads with zeros, so the text has the same
    // length for every hash.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

// Null means that the key is absent; a key whose value is JSON null gives a pointer to that null,
// which the readers below reject as a wrong type. The pointer leads into `object` and must not
// outlive it.
const json* member(const json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// False means that `error` is set and the caller must stop. When an optional key is absent, `out`
// keeps what it held, so callers put the default there beforehand. A value of the wrong type fails
// even for an optional key.
bool readString(const json& object, const char* key, std::string& out, std::string& error, bool required) {
    const json* item = member(object, key);
    if (item == nullptr) {
        if (required) error = std::string("missing \"") + key + "\"";
        return !required;
    }
    if (!item->is_string()) {
        error = std::string("\"") + key + "\" must be a string";
        return false;
    }
    out = item->get<std::string>();
    return true;
}

// The key may always be absent, and `out` then keeps the default it came with. Numbers are refused
// here, unlike in the default of a boolean attribute.
bool readBool(const json& object, const char* key, bool& out, std::string& error) {
    const json* item = member(object, key);
    if (item == nullptr) return true;
    if (!item->is_boolean()) {
        error = std::string("\"") + key + "\" must be true or false";
        return false;
    }
    out = item->get<bool>();
    return true;
}

// An absent key gives a shared empty array, so callers can loop without a special case; null is
// left to mean a wrong type. The array is static because its address is returned.
const json* readArray(const json& object, const char* key, std::string& error) {
    static const json empty = json::array();
    const json* item = member(object, key);
    if (item == nullptr) return &empty;
    if (!item->is_array()) {
        error = std::string("\"") + key + "\" must be an array";
        return nullptr;
    }
    return item;
}

// Checks the shape of the document only: which keys are there and of what JSON type. Names,
// references between entities and the fit of defaults are left to `make`, so models built in code
// get the same checks. Keys it does not know are ignored.
StoreResult<ManagedObjectModel> modelFromJson(const json& document) {
    std::string error;
    if (!document.is_object()) return invalid("The model must be a JSON object");
    std::string version;
    if (!readString(document, "versionIdentifier", version, error, false)) return invalid("Model: " + error);
    const json* entities = member(document, "entities");
    if (entities == nullptr || !entities->is_array()) return invalid("Model: \"entities\" must be an array");

    std::vector<EntityDescription> descriptions;
    for (const json& entityJson : *entities) {
        if (!entityJson.is_object()) return invalid("Model: every entity must be an object");
        EntityDescription entity;
        if (!readString(entityJson, "name", entity.name, error, true) ||
            !readString(entityJson, "className", entity.className, error, false)) {
            return invalid("Entity: " + error);
        }
        const std::string where = "Entity " + entity.name + ": ";
        // Each read runs only if the one before succeeded, so `error` keeps the first message and
        // the single null test on `indexes` covers all three.
        const json* attributes = readArray(entityJson, "attributes", error);
        const json* relationships = attributes ? readArray(entityJson, "relationships", error) : nullptr;
        const json* indexes = relationships ? readArray(entityJson, "indexes", error) : nullptr;
        if (indexes == nullptr) return invalid(where + error);

        for (const json& attributeJson : *attributes) {
            if (!attributeJson.is_object()) return invalid(where + "every attribute must be an object");
            AttributeDescription attribute;
            std::string typeName;
            // The name is read first so that later messages can include it. If the name itself is
            // missing, its place stays empty: `Entity Note: attribute : missing "name"`.
            if (!readString(attributeJson, "name", attribute.name, error, true) ||
                !readString(attributeJson, "type", typeName, error, true) ||
                !readBool(attributeJson, "optional", attribute.optional, error) ||
                !readBool(attributeJson, "indexed", attribute.indexed, error)) {
                return invalid(where + "attribute " + attribute.name + ": " + error);
            }
            std::optional<AttributeType> type = attributeTypeFromName(typeName);
            if (!type) return invalid(where + "attribute " + attribute.name + " has the unknown type \"" + typeName + "\"");
            attribute.type = *type;
            // The type is not consulted yet, so text given for an integer attribute passes here
            // and is refused in `make`. An explicit null is the same as leaving the key out.
            if (const json* defaultJson = member(attributeJson, "defaultValue")) {
                std::optional<Value> value = valueFromJson(*defaultJson);
                if (!value) return invalid(where + "attribute " + attribute.name + " has a default that is not a plain value");
                attribute.defaultValue = std::move(*value);
            }
            entity.attributes.push_back(std::move(attribute));
        }
        for (const json& relationshipJson : *relationships) {
            if (!relationshipJson.is_object()) return invalid(where + "every relationship must be an object");
            RelationshipDescription relationship;
            // Applies when the key is absent, since `readString` then leaves the text alone. The
            // rule is checked but not stored in the description, because no other rule is
            // accepted.
            std::string deleteRule = "nullify";
            if (!readString(relationshipJson, "name", relationship.name, error, true) ||
                !readString(relationshipJson, "destination", relationship.destinationEntity, error, true) ||
                !readString(relationshipJson, "inverse", relationship.inverseName, error, true) ||
                !readBool(relationshipJson, "toMany", relationship.toMany, error) ||
                !readString(relationshipJson, "deleteRule", deleteRule, error, false)) {
                return invalid(where + "relationship " + relationship.name + ": " + error);
            }
            if (deleteRule != "nullify") {
                return invalid(where + "relationship " + relationship.name + " has the unsupported delete rule \"" + deleteRule + "\"");
            }
            entity.relationships.push_back(std::move(relationship));
        }
        for (const json& indexJson : *indexes) {
            if (!indexJson.is_object()) return invalid(where + "every index must be an object");
            FetchIndexDescription index;
            if (!readString(indexJson, "name", index.name, error, true) ||
                !readString(indexJson, "where", index.where, error, false)) {
                return invalid(where + "index " + index.name + ": " + error);
            }
            // Not read with `readArray`, which would turn a missing list into an empty one; here a
            // missing list is an error of its own.
            const json* keys = member(indexJson, "keys");
            if (keys == nullptr || !keys->is_array()) return invalid(where + "index " + index.name + " needs an array of keys");
            for (const json& key : *keys) {
                if (!key.is_string()) return invalid(where + "index " + index.name + " has a key that is not a string");
                index.keys.push_back(key.get<std::string>());
            }
            entity.indexes.push_back(std::move(index));
        }
        descriptions.push_back(std::move(entity));
    }
    return ManagedObjectModel::make(std::move(version), std::move(descriptions));
}

}  // namespace

// These spellings are part of the JSON format and of the text that is hashed into the version.
// Renaming one makes existing model files unreadable and changes the hash of every schema that
// uses the type.
std::string_view attributeTypeName(AttributeType type) {
    switch (type) {
        case AttributeType::string: return "string";
        case AttributeType::boolean: return "boolean";
        case AttributeType::integer64: return "integer64";
        case AttributeType::real: return "double";
        case AttributeType::date: return "date";
        case AttributeType::binaryData: return "binaryData";
    }
    return "string";
}

// Gives the position in `attributes`, which index condition terms store in place of the name.
// Reordering the attributes of a finished model would therefore break them.
std::optional<std::size_t> EntityDescription::attributeIndex(std::string_view key) const {
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (attributes[i].name == key) return i;
    }
    return std::nullopt;
}

// The position also selects the entry in the entity's row of mappings. `make` keeps names distinct
// across attributes and relationships, so a key is found by at most one of the two lookups.
std::optional<std::size_t> EntityDescription::relationshipIndex(std::string_view key) const {
    for (std::size_t i = 0; i < relationships.size(); ++i) {
        if (relationships[i].name == key) return i;
    }
    return std::nullopt;
}

StoreResult<ManagedObjectModel> ManagedObjectModel::load(const std::filesystem::path& path) {
    std::filesystem::path file = path;
    std::error_code ignored;
    // A directory stands for the file inside it that bears its name without the extension:
    // "Notes.model" leads to "Notes.model/Notes.json". The error code overload does not throw for
    // a missing path; that counts as no directory, and opening it then fails.
    if (std::filesystem::is_directory(path, ignored)) file = path / (path.stem().string() + ".json");
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return invalid("The model file cannot be read: " + file.string());
    std::ostringstream contents;
    contents << stream.rdbuf();
    // A file can open and still fail while being read. An empty file is not caught here but in
    // `fromJSON`, since empty text is not valid JSON.
    if (stream.bad()) return invalid("The model file cannot be read: " + file.string());
    return fromJSON(contents.str());
}

StoreResult<ManagedObjectModel> ManagedObjectModel::fromJSON(std::string_view text) {
    // nlohmann-json reports with exceptions; none may leave this function.
    try {
        // The last argument turns exceptions for syntax errors off and gives a discarded value
        // instead. The catch below is for whatever else throws while the descriptions are built.
        json document = json::parse(text.begin(), text.end(), nullptr, false);
        if (document.is_discarded()) return invalid("The model is not valid JSON");
        return modelFromJson(document);
    } catch (const std::exception& exception) {
        return invalid(std::string("The model cannot be read: ") + exception.what());
    }
}

// The order of the passes matters. All names are checked before relationships look up their
// destinations, keys are known to be unique before they are resolved to positions, and `entities`
// is moved into the model only after the last use.
StoreResult<ManagedObjectModel> ManagedObjectModel::make(std::string versionIdentifier, std::vector<EntityDescription> entities) {
    ManagedObjectModel model;
    model.versionIdentifier_ = std::move(versionIdentifier);

    std::set<std::string> entityNames;
    for (EntityDescription& entity : entities) {
        if (!isUsableName(entity.name)) return invalid("\"" + entity.name + "\" is not a usable entity name");
        if (!entityNames.insert(entity.name).second) return invalid("The entity " + entity.name + " is described twice");
        if (entity.className.empty()) entity.className = entity.name;
        // Exactly 64 attributes are allowed. Relationships do not count towards the limit.
        if (entity.attributes.size() > maximumAttributes) {
            return invalid("The entity " + entity.name + " has more than 64 attributes");
        }
        // One set serves attributes and relationships together, so an attribute and a relationship
        // of the same entity cannot share a key.
        std::set<std::string> keys;
        for (AttributeDescription& attribute : entity.attributes) {
            if (!isUsableName(attribute.name)) return invalid("Entity " + entity.name + ": \"" + attribute.name + "\" is not a usable attribute name");
            if (!keys.insert(attribute.name).second) return invalid("Entity " + entity.name + ": the key " + attribute.name + " is used twice");
            // The normalised value replaces the given one, so later readers find the attribute's
            // own kind: a boolean attribute with the default 1 holds true from here on.
            std::optional<Value> normalised = normalisedDefault(attribute.type, attribute.defaultValue);
            if (!normalised) return invalid("Entity " + entity.name + ": the default of " + attribute.name + " is not of its type");
            attribute.defaultValue = std::move(*normalised);
        }
        for (const RelationshipDescription& relationship : entity.relationships) {
            if (!isUsableName(relationship.name)) return invalid("Entity " + entity.name + ": \"" + relationship.name + "\" is not a usable relationship name");
            if (!keys.insert(relationship.name).second) return invalid("Entity " + entity.name + ": the key " + relationship.name + " is used twice");
            // Each relationship is mapped to a join table below, and there is no other form of
            // storage for a to-one side.
            if (!relationship.toMany) return invalid("Entity " + entity.name + ": the relationship " + relationship.name + " must be to-many");
        }
    }

    // Relationships: destination, inverse pointing back, one join table for each pair.
    std::set<std::string> tableNames(entityNames.begin(), entityNames.end());
    // Every entity gets a row, even one without relationships. The rows are filled in the order of
    // the relationships, so `mappings_[e][r]` belongs to `relationships[r]` of entity `e`.
    model.mappings_.resize(entities.size());
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const EntityDescription& entity = entities[e];
        for (const RelationshipDescription& relationship : entity.relationships) {
            const std::string where = "Entity " + entity.name + ", relationship " + relationship.name + ": ";
            // The size serves as "not found", since no entity has that position. Names are unique
            // by now, so at most one can match.
            std::size_t destination = entities.size();
            for (std::size_t d = 0; d < entities.size(); ++d) {
                if (entities[d].name == relationship.destinationEntity) destination = d;
            }
            if (destination == entities.size()) return invalid(where + "unknown destination " + relationship.destinationEntity);
            std::optional<std::size_t> inverse = entities[destination].relationshipIndex(relationship.inverseName);
            if (!inverse) return invalid(where + "unknown inverse " + relationship.inverseName);
            const RelationshipDescription& back = entities[destination].relationships[*inverse];
            // Both sides must name each other: if Note.tags leads to Tag with the inverse notes,
            // Tag.notes must lead to Note with the inverse tags. Otherwise the two sides could
            // arrive at different join tables.
            if (back.destinationEntity != entity.name || back.inverseName != relationship.name) {
                return invalid(where + "the inverse " + relationship.inverseName + " does not point back");
            }
            // With equal names on both sides neither would sort first, so no side would be the
            // source. Two different relationships within one entity, such as parents and children,
            // are allowed.
            if (destination == e && back.name == relationship.name) return invalid(where + "a relationship cannot be its own inverse");
            // The side whose "Entity.relationship" sorts first names the join table and is its source.
            const std::string own = entity.name + "." + relationship.name;
            const std::string other = entities[destination].name + "." + back.name;
            const bool isSource = own < other;
            const std::string& sourceEntity = isSource ? entity.name : entities[destination].name;
            const std::string& sourceRelationship = isSource ? relationship.name : back.name;
            RelationshipMapping mapping;
            mapping.destinationEntity = destination;
            mapping.inverseRelationship = *inverse;
            // Both sides compute the same table and swap the columns. For Note.tags and Tag.notes,
            // "Note.tags" sorts first, so the table is Z_Note_tags; Note finds itself in Z_SOURCE
            // and Tag finds itself in Z_TARGET. The order of the entities in the file has no
            // influence.
            mapping.joinTable = "Z_" + sourceEntity + "_" + sourceRelationship;
            mapping.ownColumn = isSource ? "Z_SOURCE" : "Z_TARGET";
            mapping.otherColumn = isSource ? "Z_TARGET" : "Z_SOURCE";
            // Only the source side claims the name, or the second side of each pair would clash
            // with the first. Real clashes are possible: relationship c of entity A_b and
            // relationship b_c of entity A both give Z_A_b_c.
            if (isSource && !tableNames.insert(mapping.joinTable).second) {
                return invalid(where + "its join table name " + mapping.joinTable + " is taken");
            }
            model.mappings_[e].push_back(std::move(mapping));
        }
    }

    // Indexes: known keys, conditions that compile without parameters, unique names.
    std::set<std::string> indexNames;
    model.indexConditionTerms_.resize(entities.size());
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const EntityDescription& entity = entities[e];
        for (const FetchIndexDescription& index : entity.indexes) {
            const std::string where = "Entity " + entity.name + ", index " + index.name + ": ";
            if (!isUsableName(index.name)) return invalid(where + "not a usable index name");
            // The entity is part of the entry, so two entities may each have an index of the same
            // name.
            if (!indexNames.insert(entity.name + "." + index.name).second) return invalid(where + "the name is used twice");
            if (index.keys.empty()) return invalid(where + "an index needs at least one key");
            for (const std::string& key : index.keys) {
                if (!entity.attributeIndex(key)) return invalid(where + "unknown key " + key);
            }
            if (!index.where.empty()) {
                StoreResult<Predicate> condition = Predicate::parse(index.where);
                if (!condition) return invalid(where + condition.error().localizedDescription());
                // Compiled as a test only: the SQL text is dropped, and a condition that cannot be
                // compiled is refused now rather than when a store is opened.
                StoreResult<std::string> sql = sqlite::compileIndexCondition(*condition, entities, e);
                if (!sql) return invalid(where + sql.error().localizedDescription());
                // Terms from all conditions of one entity go into one list. Duplicates do no harm,
                // because the lookup stops at the first match.
                collectIndexConditionTerms(condition->root(), entity, model.indexConditionTerms_[e]);
            }
        }
    }

    // Text for the hash, such as "E:Note;A:title:string:o;R:tags:Tag:notes;". Class names,
    // defaults, indexes and the version identifier are left out, so changing one of those keeps
    // the hash, while changing a type or the optional flag gives different text.
    std::string canonical;
    std::vector<const EntityDescription*> sorted;
    // Pointers are sorted instead of the entities themselves, because the mappings and condition
    // terms already refer to the entities by position.
    for (const EntityDescription& entity : entities) sorted.push_back(&entity);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
    for (const EntityDescription* entity : sorted) {
        canonical += "E:" + entity->name + ";";
        std::vector<std::string> parts;
        for (const AttributeDescription& attribute : entity->attributes) {
            parts.push_back("A:" + attribute.name + ":" + std::string(attributeTypeName(attribute.type)) +
                            (attribute.optional ? ":o" : ":r"));
        }
        for (const RelationshipDescription& relationship : entity->relationships) {
            parts.push_back("R:" + relationship.name + ":" + relationship.destinationEntity + ":" + relationship.inverseName);
        }
        // Sorting makes the hash independent of the order in which the keys are described. The
        // "A:" and "R:" prefixes keep attributes ahead of relationships.
        std::sort(parts.begin(), parts.end());
        for (const std::string& part : parts) canonical += part + ";";
    }
    model.versionHash_ = fnv1a(canonical);
    model.entities_ = std::move(entities);
    // One empty slot for each entity, so that `setObjectFactory` can assign by position.
    model.factories_.resize(model.entities_.size());
    return model;
}

// The pointer leads into the model's own vector, so it must not outlive the model. An unknown name
// gives null.
const EntityDescription* ManagedObjectModel::entity(std::string_view name) const {
    std::optional<std::size_t> index = entityIndex(name);
    return index ? &entities_[*index] : nullptr;
}

std::optional<std::size_t> ManagedObjectModel::entityIndex(std::string_view name) const {
    for (std::size_t i = 0; i < entities_.size(); ++i) {
        if (entities_[i].name == name) return i;
    }
    return std::nullopt;
}

// Neither position is checked. Both must come from this model, the second from the
// `relationshipIndex` of that same entity.
const RelationshipMapping& ManagedObjectModel::relationshipMapping(std::size_t entity, std::size_t relationship) const {
    return mappings_[entity][relationship];
}

// Tells whether some index condition of the entity contains this very comparison. Literals are
// compared as text, so the caller's must be written the way `sqlite::indexLiteral` writes them, or
// equal values will not match.
bool ManagedObjectModel::isIndexConditionTerm(std::size_t entity, std::size_t attribute, Predicate::Operator op,
                                              const std::string& literal) const {
    if (entity >= indexConditionTerms_.size()) return false;
    for (const IndexConditionTerm& term : indexConditionTerms_[entity]) {
        if (term.attribute == attribute && term.op == op && term.literal == literal) return true;
    }
    return false;
}

// Walks the whole condition and gathers its comparisons. Children are visited whatever the kind of
// their parent, so a term only shows that the comparison occurs in a condition, not that the
// condition requires it.
void ManagedObjectModel::collectIndexConditionTerms(const Predicate::Node& node, const EntityDescription& entity,
                                                    std::vector<IndexConditionTerm>& terms) {
    if (node.kind == Predicate::Node::Kind::comparison) {
        // Only a single key of the entity itself can be tied to one of its attributes; longer
        // paths and keys on a variable are passed over.
        if (!node.keyVariable.empty() || node.keyPath.size() != 1) return;
        std::optional<std::size_t> attribute = entity.attributeIndex(node.keyPath[0]);
        std::optional<std::string> literal = sqlite::indexLiteral(node.value);
        // A value without a literal form is skipped without an error, as is a key that is no
        // attribute.
        if (attribute && literal) terms.push_back(IndexConditionTerm{*attribute, node.op, std::move(*literal)});
        return;
    }
    for (const auto& child : node.children) collectIndexConditionTerms(*child, entity, terms);
}

// Writes the keys that `modelFromJson` reads. Values appear as `make` left them, so a class name
// that was omitted is written out and defaults are in normalised form.
std::string ManagedObjectModel::jsonRepresentation() const {
    json document = json::object();
    document["versionIdentifier"] = versionIdentifier_;
    json entities = json::array();
    for (const EntityDescription& entity : entities_) {
        json entityJson = {{"name", entity.name}, {"className", entity.className}};
        json attributes = json::array();
        for (const AttributeDescription& attribute : entity.attributes) {
            json attributeJson = {{"name", attribute.name},
                                  {"type", std::string(attributeTypeName(attribute.type))},
                                  {"optional", attribute.optional},
                                  {"indexed", attribute.indexed}};
            // Left out when null, since an absent key reads back as null.
            if (!attribute.defaultValue.isNull()) attributeJson["defaultValue"] = valueToJson(attribute.defaultValue);
            attributes.push_back(std::move(attributeJson));
        }
        json relationships = json::array();
        for (const RelationshipDescription& relationship : entity.relationships) {
            // The library turns a list of pairs that each begin with a string into an object. The
            // delete rule is a constant because the reader accepts no other.
            relationships.push_back({{"name", relationship.name},
                                     {"destination", relationship.destinationEntity},
                                     {"inverse", relationship.inverseName},
                                     {"toMany", relationship.toMany},
                                     {"deleteRule", "nullify"}});
        }
        json indexes = json::array();
        for (const FetchIndexDescription& index : entity.indexes) {
            json indexJson = {{"name", index.name}, {"keys", index.keys}};
            if (!index.where.empty()) indexJson["where"] = index.where;
            indexes.push_back(std::move(indexJson));
        }
        entityJson["attributes"] = std::move(attributes);
        entityJson["relationships"] = std::move(relationships);
        entityJson["indexes"] = std::move(indexes);
        entities.push_back(std::move(entityJson));
    }
    document["entities"] = std::move(entities);
    // Names are checked identifiers; texts in defaults may hold any bytes, so invalid UTF-8 is
    // replaced instead of throwing.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

// False means that the entity is unknown and nothing was stored. A later call for the same entity
// replaces its factory.
bool ManagedObjectModel::setObjectFactory(std::string_view entityName, ObjectFactory factory) {
    std::optional<std::size_t> index = entityIndex(entityName);
    if (!index) return false;
    factories_[*index] = std::move(factory);
    return true;
}

}  // namespace platform

// Records of string-keyed maps that are never changed in place, and the two ways of updating them:
// a copy with one entry more, and a chain of versions that defers the copy.

/** Own properties only: a key such as "constructor" must not find Object.prototype members. */
export function own<T>(map: Record<string, T>, key: string): T | undefined {
  return Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;
}

/** Defines an entry; an assignment to "__proto__" would set the prototype instead. */
export function setOwn<T>(map: Record<string, T>, key: string, value: T): void {
  if (key === '__proto__')
    Object.defineProperty(map, key, { value, writable: true, enumerable: true, configurable: true });
  else map[key] = value;
}

// Maps stay plain objects, so each update copies the whole map; that copy is the cost of a
// stroke. A copy of a copy gets a new hidden class from the engine every time, so the spread's
// fast path never settles and every spread takes the generic path, which adds the properties one
// by one. That is cheapest up to a hundred or so keys. Beyond it, once enough fields have been
// rewritten, adding a key turns the copy into a hash table, and spreading a hash table costs
// several times as much; building the copy key by key into a hash table from the start avoids
// that cliff. Both copies keep the enumeration order.
const SPREAD_LIMIT = 120;

/** A copy of the map with the entry set; the entry keeps its place, a new one goes last. */
export function withEntry<T>(map: Record<string, T>, key: string, value: T): Record<string, T> {
  const keys = Object.keys(map);
  // A computed key defines an own property, even for "__proto__".
  if (keys.length <= SPREAD_LIMIT) return { ...map, [key]: value };
  const copy: Record<string, T> = {};
  for (let i = 0; i < keys.length; i++) {
    const k = keys[i];
    setOwn(copy, k, k === key ? value : map[k]);
  }
  if (!Object.prototype.hasOwnProperty.call(copy, key)) setOwn(copy, key, value);
  return copy;
}

// Copying whole maps on every stroke costs tens of microseconds once a set holds hundreds of pairs,
// so a record built here keeps each map as a chain of versions instead: a version is either a plain
// map (never changed once it is one) or its parent plus one entry. Looking an entry up walks at most
// CHAIN_LIMIT versions; at that depth the chain is folded into a fresh plain map, so the copy is
// paid once per CHAIN_LIMIT updates rather than once per update. Reading a map builds it once and
// keeps it in the version, so later updates start from it.
const CHAIN_LIMIT = 128;

export interface Version<T> {
  /** The whole map of this version, once built; set from the start for one taken over as it is. */
  plain: Record<string, T> | undefined;
  /** Dropped once `plain` is set, so a long history does not stay reachable. */
  parent: Version<T> | undefined;
  readonly key: string;
  readonly value: T | undefined;
  /** Versions between this one and a plain one when it was made; later folds only shorten it. */
  readonly depth: number;
}

/** The versions of each map of a record, by field name. */
export type Versions<K extends string, T> = Readonly<Record<K, Version<T>>>;

// The versions ride on the record under a symbol that is not enumerable: copies, storage, JSON and
// comparisons see only the maps. A symbol property costs less than a WeakMap entry, whose clean-up
// makes every collection of short-lived records slower.
const VERSIONS = Symbol('versions');

function plainVersion<T>(map: Record<string, T>): Version<T> {
  return { plain: map, parent: undefined, key: '', value: undefined, depth: 0 };
}

/** The versions of a record built here, or fresh ones over the plain maps of any other record. */
export function versionsOf<K extends string, T>(
  record: Readonly<Record<K, Record<string, T>>>,
  fields: readonly K[],
): Versions<K, T> {
  const versions = (record as { [VERSIONS]?: Versions<K, T> })[VERSIONS];
  if (versions !== undefined) return versions;
  const fresh = {} as Record<K, Version<T>>;
  for (const field of fields) fresh[field] = plainVersion(record[field]);
  return fresh;
}

/** The entry of a key in a version of a map. */
export function lookup<T>(version: Version<T>, key: string): T | undefined {
  let v = version;
  while (v.plain === undefined) {
    if (v.key === key) return v.value;
    v = v.parent as Version<T>;
  }
  return own(v.plain, key);
}

// Replaying the entries oldest first onto a copy of the plain ancestor gives the order the
// copying updates give: a key keeps the place of its first insertion, integer-like keys sort first.
function materialise<T>(version: Version<T>): Record<string, T> {
  if (version.plain !== undefined) return version.plain;
  const updates: Version<T>[] = [];
  let v = version;
  while (v.plain === undefined) {
    updates.push(v);
    v = v.parent as Version<T>;
  }
  const base = v.plain;
  const keys = Object.keys(base);
  const map: Record<string, T> = {};
  for (let i = 0; i < keys.length; i++) setOwn(map, keys[i], base[keys[i]]);
  for (let i = updates.length - 1; i >= 0; i--) setOwn(map, updates[i].key, updates[i].value as T);
  version.plain = map;
  version.parent = undefined;
  return map;
}

/** The version after setting one entry; the parent stays as it is. */
export function withVersion<T>(parent: Version<T>, key: string, value: T): Version<T> {
  const depth = parent.plain === undefined ? parent.depth + 1 : 1;
  const version: Version<T> = { plain: undefined, parent, key, value, depth };
  if (depth >= CHAIN_LIMIT) materialise(version);
  return version;
}

// An object inheriting from a record reaches both the getter and the versions through its prototype.
function ownVersions(record: object): Versions<string, unknown> {
  const versions = (record as { [VERSIONS]?: Versions<string, unknown> })[VERSIONS];
  if (versions === undefined) throw new TypeError('not a versioned record');
  return versions;
}

// The maps are enumerable getters, so spreading, cloning, storing or comparing the record reads
// plain maps; the first read of a version builds its map. A field's getter is shared by all
// records and finds their versions through `this`: getters in an object literal are new closures
// per record and cost several times as much to make.
const readers = new Map<string, PropertyDescriptor>();

function readerOf(field: string): PropertyDescriptor {
  let reader = readers.get(field);
  if (!reader) {
    reader = {
      get(this: object) {
        return materialise(ownVersions(this)[field]);
      },
      enumerable: true,
      configurable: true,
    };
    readers.set(field, reader);
  }
  return reader;
}

/** A record that reads like one of plain maps, each map given by its versions. */
export function versionedRecord<K extends string, T>(versions: Versions<K, T>): Record<K, Record<string, T>> {
  const record = {} as Record<K, Record<string, T>>;
  for (const field of Object.keys(versions)) Object.defineProperty(record, field, readerOf(field));
  // Not enumerable, not writable: the versions of a record never change.
  Object.defineProperty(record, VERSIONS, { value: versions });
  return record;
}

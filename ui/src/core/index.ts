// Public names of the trainer core. Everything here is pure: no DOM, storage, clock or global state.
export * from './layouts';
export * from './layout-file';
export * from './stats';
export * from './tempo';
export * from './lessons';
export * from './ngram';
export * from './random';
export * from './generator';
export * from './words';
export * from './extra-lessons';
export * from './drills';
export * from './key-shortcuts';

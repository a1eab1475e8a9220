// The core's names that the page's first frame needs (layouts, statistics, tempo, the lesson
// plan's letters), without the text model, the word lists, the generator and the sentences, which
// are by far its largest part and arrive after the first exercise. The index holds everything.
export * from './layouts';
export * from './layout-file';
export * from './stats';
export * from './tempo';
export * from './lessons';
export * from './random';
export * from './key-shortcuts';

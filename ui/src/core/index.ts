// Public names of the trainer core. Everything here is pure: no DOM, storage, clock or global state.
export {};

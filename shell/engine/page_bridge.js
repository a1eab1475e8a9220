// Runs at document creation in the program's pages, inside a function scope that also holds
// QWebChannel and `commandsAllowed`. Provides window.__TASTORA__ { invoke, listen } (without invoke
// where commands are not allowed) synchronously; the channel itself becomes usable a few
// milliseconds later, so calls and events are held until then.
'use strict';

const waitingCalls = [];
const listeners = new Map();
// Events that arrive before anybody listens (the page registers its listeners after start-up work)
// are kept per event name and replayed to the first listener.
const unheard = new Map();
let service = null;

function deliver(name, payload) {
  const handlers = listeners.get(name);
  if (!handlers || handlers.size === 0) {
    const list = unheard.get(name) || [];
    list.push(payload);
    unheard.set(name, list);
    return;
  }
  for (const handler of Array.from(handlers)) {
    try {
      handler({ payload });
    } catch (error) {
      console.error(error);
    }
  }
}

function send(call) {
  service.invoke(call.command, call.args, (reply) => {
    if (!reply || reply.ok !== true) {
      call.reject(reply && typeof reply.error === 'string' ? reply.error : 'Befehl fehlgeschlagen');
      return;
    }
    try {
      call.resolve(JSON.parse(reply.json));
    } catch (error) {
      call.reject(String(error));
    }
  });
}

function invoke(command, args) {
  return new Promise((resolve, reject) => {
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      reject(String(error));
      return;
    }
    const call = { command: String(command), args: text, resolve, reject };
    if (service) send(call);
    else waitingCalls.push(call);
  });
}

function listen(name, handler) {
  const key = String(name);
  let handlers = listeners.get(key);
  if (!handlers) {
    handlers = new Set();
    listeners.set(key, handlers);
  }
  handlers.add(handler);
  const missed = unheard.get(key);
  if (missed) {
    unheard.delete(key);
    for (const payload of missed) deliver(key, payload);
  }
  return () => {
    handlers.delete(handler);
  };
}

Object.defineProperty(window, '__TASTORA__', {
  value: Object.freeze(commandsAllowed ? { invoke, listen } : { listen }),
  enumerable: false,
  configurable: false,
  writable: false,
});

function connect() {
  // The transport object appears shortly after document creation.
  if (typeof qt === 'undefined' || !qt.webChannelTransport) {
    setTimeout(connect, 1);
    return;
  }
  new QWebChannel(qt.webChannelTransport, (channel) => {
    service = channel.objects.tastora;
    service.event.connect((name, payloadJson) => {
      let payload;
      try {
        payload = JSON.parse(payloadJson);
      } catch (error) {
        return;
      }
      deliver(name, payload);
    });
    service.hello();
    for (const call of waitingCalls.splice(0)) send(call);
  });
}
connect();

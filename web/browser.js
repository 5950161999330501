// Small helpers over the browser's own interfaces, shared by the page's
// modules.

// True on a touch screen, where a button stands in for the keyboard.
export const touch = window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;

// Marks the first time something happens on this page, for measurements.
export function markOnce(name) {
  if (performance.getEntriesByName(name).length === 0) performance.mark(name);
}

export function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`cannot load ${src}`));
    document.head.append(script);
  });
}

export function loadStyle(href) {
  return new Promise((resolve, reject) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = href;
    link.onload = resolve;
    link.onerror = () => reject(new Error(`cannot load ${href}`));
    document.head.append(link);
  });
}

// Resolves once the browser has painted what is on the page now.
export function afterPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

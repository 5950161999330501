// What the controls in the bar do, and the keys the page itself takes:
// after a program's end, Enter or Space runs it again.

import {ENTER} from './keys.js';

// run(name, options): starts a program; share(): {link, why}, the link of
// the run on screen (null: none) and, if it is not the link of the run's
// numbers, why not; update(): loads the new version of the site.
export function connectControls({bar, stage, runs, run, share, update}) {
  // A click on a control leaves the keys going to the terminal.
  for (const button of document.querySelectorAll('#controls button'))
    button.addEventListener('mousedown', (event) => event.preventDefault());

  bar.anyKeyButton.addEventListener('click', () => runs.type([ENTER]));

  const again = () => {
    const current = runs.current;
    if (current !== null) run(current.name, {env: current.env, at: current.at ?? undefined});
  };
  bar.againButton.addEventListener('click', again);

  // Seen before the terminal widget, which keeps the keys it takes.
  document.addEventListener('keydown', (event) => {
    const current = runs.current;
    if (current === null || !current.ended || event.repeat) return;
    if (event.key !== 'Enter' && event.key !== ' ') return;
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.target instanceof Element && event.target.closest('button, a, input') !== null) return;
    event.preventDefault();
    event.stopPropagation();
    again();
  }, true);

  // The screen as a PNG file of 640x480 pixels, exactly as on the canvas,
  // named after the program that drew it.
  bar.saveButton.addEventListener('click', () => {
    const name = runs.current === null ? 'screen' : runs.current.name;
    stage.screen.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `${name}.png`;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  });

  bar.updateButton.addEventListener('click', update);

  bar.shareButton.addEventListener('click', () => {
    const {link, why} = share();
    if (link !== null) bar.share(link, why);
  });

  const fullscreen = bar.fullscreenButton;
  if (document.fullscreenEnabled) {
    fullscreen.hidden = false;
    fullscreen.addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(() => {});
    });
    document.addEventListener('fullscreenchange', () => {
      fullscreen.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    });
  }
}

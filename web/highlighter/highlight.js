// The C++ highlighter of the Source view: highlight.js's core and its C++
// language alone, bundled on their own into the site's highlight.js, which
// the page loads only when a program's source is shown (../source.js).
// window.crt16Highlight(text) gives the text as highlight.js's HTML: the
// text escaped, its tokens in <span class="hljs-KIND"> elements.
import hljs from 'highlight.js/lib/core';
import cpp from 'highlight.js/lib/languages/cpp';

hljs.registerLanguage('cpp', cpp);
window.crt16Highlight = (text) => hljs.highlight(text, {language: 'cpp', ignoreIllegals: true}).value;

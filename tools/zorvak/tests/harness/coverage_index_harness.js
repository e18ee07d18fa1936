// Drives the index page of coverage_report_browser_test: the package rows in each order the headers
// give, and the totals.
function zvHarnessSteps() {
  'use strict';
  var h = zvHarness;
  var table = document.getElementById('zv-packages');
  function column(n) {
    return Array.prototype.map.call(table.tBodies[0].rows, function (r) { return r.cells[n].textContent; });
  }
  function header(text) {
    return Array.prototype.filter.call(table.tHead.rows[0].cells, function (th) { return th.textContent === text; })[0];
  }
  h.record('summary', document.getElementById('zv-summary').textContent);
  h.record('packages', column(0));
  h.record('lineCoverage', column(2));
  h.record('methodCoverage', column(5));
  h.record('bars', Array.prototype.map.call(table.querySelectorAll('tbody tr td:nth-child(3) .zv-bar-fill'), function (b) {
    return b.style.width;
  }));
  h.record('links', Array.prototype.map.call(table.querySelectorAll('tbody a'), function (a) { return a.getAttribute('href'); }));
  h.click(header('Line coverage'));
  h.record('byLineCoverage', column(0));
  h.record('byLineCoverage.sort', header('Line coverage').getAttribute('aria-sort'));
  h.click(header('Line coverage'));
  h.record('byLineCoverageDescending', column(0));
  h.click(header('Missed methods'));
  h.record('byMissedMethods', column(0));
  h.record('package.sort', header('Package').getAttribute('aria-sort'));
  h.click(header('Package'));
  h.record('byPackage', column(0));
  h.record('total', Array.prototype.map.call(table.tFoot.rows[0].cells, function (c) { return c.textContent; }));
}

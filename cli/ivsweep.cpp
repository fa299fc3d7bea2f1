#include <cstdio>
#include "sweep.h"
#include "numbertext.h"
int main() {
  auto p = cellsim::DefaultCellParameters();
  int n = 0; double lv=0, li=0;
  auto r = cellsim::SweepCurve(p, [&](double v, double i){ ++n; lv=v; li=i; if(n==1||n==151||n==732||n==855) std::printf("%d %.17g %.17g\n", n, v, i);});
  std::printf("%d last %.17g %.17g evals %llu\n", n, lv, li, (unsigned long long)r.Evaluations);
  std::printf("%.17g %.17g %.17g %.17g %.17g\n", *r.OpenCircuitVoltage, r.ShortCircuitCurrent, r.MaximumPower, *r.FillFactor, r.Efficiency);
}

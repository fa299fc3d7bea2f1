# Type stubs of the package solarcell (see __init__.py for the docstrings).
import os
from typing import Any, Dict, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt
import pandas as pd

Number = Union[float, int, str]
VoltageRange = Union[str, Tuple[Optional[Number], Optional[Number]]]

class Error(Exception):
    message: str
    kind: str
    line: Optional[int]
    column: Optional[int]
    def __init__(self, message: str, kind: str = ..., line: Optional[int] = ..., column: Optional[int] = ...) -> None: ...

class UsageError(Error, ValueError): ...
class ConvertError(Error, ValueError): ...
class ExternalError(Error, ArithmeticError): ...
class MathError(ExternalError): ...
class InvalidOpError(MathError): ...
class ZeroDivideError(MathError): ...
class MathOverflowError(MathError): ...
class ScanNeverEndsError(Error): ...
class RunCancelledError(Error): ...
class ReadError(Error, ValueError): ...
class FitError(Error, ValueError): ...
class FileError(Error, OSError): ...
class AssumptionError(Error, ValueError): ...

class SweepResult:
    voltage: npt.NDArray[np.float64]
    current: npt.NDArray[np.float64]
    open_circuit_voltage: Optional[float]
    short_circuit_current: float
    maximum_power: float
    fill_factor: Optional[float]
    efficiency: float
    texts: Dict[str, Optional[str]]
    evaluations: int
    math_errors: int
    def to_dict(self) -> Dict[str, Any]: ...

def sweep(jph: Optional[Number] = ..., area: Optional[Number] = ..., j0: Optional[Number] = ...,
          rsh: Optional[Number] = ..., rs: Optional[Number] = ..., n: Optional[Number] = ...,
          temperature: Optional[Number] = ..., *, literal: bool = ..., lang: str = ...,
          separator: str = ...) -> SweepResult: ...

class MeasuredCurve:
    voltage: npt.NDArray[np.float64]
    current: npt.NDArray[np.float64]
    sigma: Optional[npt.NDArray[np.float64]]
    name: str
    reading: Dict[str, Any]
    blocks: list[Dict[str, Any]]
    def __len__(self) -> int: ...

def read(source: Union[str, os.PathLike[str], bytes, bytearray, memoryview], *, name: Optional[str] = ...,
         area: Optional[Number] = ..., columns: Optional[Tuple[int, int]] = ...,
         voltage_unit: Optional[str] = ..., current_unit: Optional[str] = ...,
         convention: Optional[str] = ..., delimiter: Optional[str] = ..., decimal_comma: bool = ...,
         block: Optional[int] = ..., sigma_column: Optional[int] = ...,
         voltage_range: Optional[VoltageRange] = ..., strict: bool = ..., lang: str = ...,
         separator: str = ...) -> MeasuredCurve: ...

class Parameter:
    text: str
    value: float
    model_value: float
    rounded: str
    held: bool
    standard_error: Optional[float]
    standard_error_of_logarithm: bool
    interval95: Optional[Tuple[Optional[float], Optional[float]]]
    at_bound: Optional[str]

class FitResult:
    parameters: Dict[str, Parameter]
    rmse: float
    point_count: int
    fitted_current: npt.NDArray[np.float64]
    residuals: npt.NDArray[np.float64]
    correlations: npt.NDArray[np.float64]
    figures: Optional[Dict[str, Optional[float]]]
    sweep_error: Optional[Dict[str, str]]
    continuous_figures: Dict[str, Optional[float]]
    measured: Dict[str, Optional[float]]
    irradiance: float
    objective: str
    weighted: bool
    cost: float
    current_floor: Optional[float]
    intervals: str
    intervals_conditional_on: list[str]
    intervals_open: Dict[str, Tuple[bool, bool]]
    left_out: list[Dict[str, Any]]
    notes: list[str]
    reading: Optional[Dict[str, Any]]
    constants: Dict[str, float]
    evaluations: int
    math_errors: int
    def to_dict(self) -> Dict[str, Any]: ...

def fit(curve: Union[MeasuredCurve, Sequence[float], npt.ArrayLike], current: Optional[npt.ArrayLike] = ..., *,
        area: Optional[Number] = ..., temperature: Optional[Number] = ...,
        hold: Optional[Mapping[str, Number]] = ..., objective: Optional[str] = ...,
        current_floor: Optional[Number] = ..., sigma: Optional[npt.ArrayLike] = ...,
        sigma_column: Optional[int] = ..., voltage_range: Optional[VoltageRange] = ...,
        intervals: Optional[str] = ..., irradiance: Optional[Number] = ..., strict: bool = ...,
        lang: str = ..., separator: str = ...) -> FitResult: ...

PathLike = Union[str, os.PathLike[str]]

def fit_files(paths: Union[PathLike, Sequence[PathLike]], jobs: Optional[int] = ..., recursive: bool = ...,
              conditions: Optional[PathLike] = ..., *, area: Optional[Number] = ...,
              temperature: Optional[Number] = ..., hold: Optional[Mapping[str, Number]] = ...,
              irradiance: Optional[Number] = ..., columns: Optional[Tuple[int, int]] = ...,
              voltage_unit: Optional[str] = ..., current_unit: Optional[str] = ...,
              convention: Optional[str] = ..., delimiter: Optional[str] = ..., decimal_comma: bool = ...,
              strict: bool = ..., objective: Optional[str] = ..., current_floor: Optional[Number] = ...,
              sigma_column: Optional[int] = ..., voltage_range: Optional[VoltageRange] = ...,
              intervals: Optional[str] = ..., lang: str = ..., separator: str = ...) -> pd.DataFrame: ...

def fit_file_rows(path: PathLike, conditions: Optional[PathLike] = ..., *, area: Optional[Number] = ...,
                  temperature: Optional[Number] = ..., hold: Optional[Mapping[str, Number]] = ...,
                  irradiance: Optional[Number] = ..., columns: Optional[Tuple[int, int]] = ...,
                  voltage_unit: Optional[str] = ..., current_unit: Optional[str] = ...,
                  convention: Optional[str] = ..., delimiter: Optional[str] = ..., decimal_comma: bool = ...,
                  strict: bool = ..., objective: Optional[str] = ..., current_floor: Optional[Number] = ...,
                  sigma_column: Optional[int] = ..., voltage_range: Optional[VoltageRange] = ...,
                  intervals: Optional[str] = ..., lang: str = ..., separator: str = ...) -> pd.DataFrame: ...

def curve_files(paths: Union[PathLike, Sequence[PathLike]], recursive: bool = ...) -> list[str]: ...
